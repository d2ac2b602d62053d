#pragma once

// The line icons of the sign-in, registration and employee pages, painted so that they need no
// icon font on the machine.

#include <QColor>
#include <QIcon>
#include <QPixmap>

enum class LoginIcon {
    Store,
    Mail,
    MarkEmailUnread,
    Lock,
    Eye,
    EyeOff,
    Dialpad,
    Person,
    Key,
    Send,
    VerifiedUser,
    Refresh,
    Check,
    Backspace,
    Close,
};

QPixmap loginIconPixmap(LoginIcon icon, const QColor& color, int size);
QIcon loginIcon(LoginIcon icon, const QColor& color, int size = 24);
