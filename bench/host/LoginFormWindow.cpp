// The yardstick of the host's login window: a Qt program that shows a window of the main dialog's
// size with its page buttons and banner over the same login form (name and password fields,
// their labels, the four buttons, the warning line), and says so on its error output the way the
// host notes its main window.
#include "NotingWindow.h"
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QWidget* LoginForm(QWidget* parent) {
    auto* form = new QWidget(parent);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Имя:"), form), 0, 0);
    fields->addWidget(new QLineEdit(form), 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Пароль:"), form), 1, 0);
    auto* password = new QLineEdit(form);
    password->setEchoMode(QLineEdit::Password);
    fields->addWidget(password, 1, 1);
    auto* buttons = new QHBoxLayout;
    for (const char* text : {"Вход", "Очистить", "Выход", "Выкл."}) {
        auto* button = new QPushButton(QString::fromUtf8(text), form);
        button->setMinimumHeight(40);
        buttons->addWidget(button);
    }
    auto* warning = new QLabel(QStringLiteral("Введите имя и пароль"), form);
    warning->setWordWrap(true);
    auto* layout = new QVBoxLayout(form);
    layout->addWidget(new QLabel(form));
    layout->addWidget(new QLabel(form));
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(warning);
    layout->addStretch(1);
    return form;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    NotingWindow window("login form");
    window.resize(800, 600);
    auto* pageButtons = new QHBoxLayout;
    for (const char* text : {"Вход", "Режим", "Анализ", "Данные", "Настройки"}) {
        auto* button = new QPushButton(QString::fromUtf8(text), &window);
        button->setCheckable(true);
        button->setMinimumHeight(40);
        pageButtons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Анализатор"), &window));
    layout->addLayout(pageButtons);
    layout->addWidget(LoginForm(&window), 1);
    window.show();
    return QApplication::exec();
}
