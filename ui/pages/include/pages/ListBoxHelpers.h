// List-box helpers shared by the pages: moving selected items up, down and between two lists
// (an item is its text with its 32-bit item data, kept in Qt::UserRole) and the widest text.
#pragma once
#include <QListWidget>

// Multi-selection lists: nothing when nothing is selected or the first (last) selected item is
// already at the top (bottom); otherwise every selected item moves one place and stays selected.
void ListBoxMoveSelectionUp(QListWidget& list);
void ListBoxMoveSelectionDown(QListWidget& list);
// Adds the source item to the destination (sorted there when the destination sorts); its index.
int ListBoxCopyItem(int index, QListWidget& source, QListWidget& destination);
// Copies the selected items in ascending order (each copy selected), then deletes them.
void ListBoxMoveSelectedItems(QListWidget& source, QListWidget& destination);
void ListBoxMoveAllItems(QListWidget& source, QListWidget& destination);
// Adds the text unless an item holds exactly that text; its index, -1 when it was there.
int AddUniqueListBoxString(QListWidget& list, const QString& text);
// The widest item text plus the font's average character width, 0 without a list.
int ListBoxGetMaxTextWidth(const QListWidget* list);
