#pragma once

#include <QPixmap>

// The application's logo from the resources; a null pixmap when it is missing.
QPixmap appLogo();
