#pragma once

// Line icons of the home screen, the settings hub and the report menu, painted so that they need
// no icon font on the machine.

#include <QColor>
#include <QIcon>
#include <QPixmap>

enum class HomeIcon {
    Dashboard, Cashier, Customers, Settings, Store, Lock, Receipt, Filter, Search, Close, Chevron,
    ExpandMore, Check, Person, Camera, Warning, BarChart, Wallet, Table, Menu, Ingredient, Branch,
    SalesType, Payment, Tax, Promo, Edit, Roles, Employees, Printer, Info, Privacy, Terms, Logout,
    Refresh, Eye, EyeOff,
};

QPixmap homeIconPixmap(HomeIcon icon, const QColor& color, int size);
QIcon homeIcon(HomeIcon icon, const QColor& color, int size = 24);
