// For the dialog tests: a click a user could make, and the result ids a list shows.
#pragma once
#include "platform/gui/Controls.h"
#include <QAbstractButton>
#include <QCoreApplication>
#include <QListWidget>
#include <gtest/gtest.h>
#include <vector>

// The control is in sight and enabled, or the test fails.
inline void Click(QWidget* parent, int id) {
    auto* button = plat::gui::FindControl<QAbstractButton>(parent, id);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << id;
    button->click();
    QCoreApplication::processEvents();
}

inline std::vector<int> ListedIds(const QWidget* parent, int listId) {
    std::vector<int> ids;
    if (const auto* list = plat::gui::FindControl<QListWidget>(parent, listId))
        for (int i = 0; i < list->count(); ++i) ids.push_back(list->item(i)->data(Qt::UserRole).toInt());
    return ids;
}
