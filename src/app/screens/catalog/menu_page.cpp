/*
 * Holds the menu hub page. Three cards open the item list, the categories and the modifiers. A
 * stock card has a switch tied to a per-account preference, plus a link to the stock overview that
 * is visible only while stock is on. _stockEnabled is read from Preferences by _loadStockSetting
 * and changed by _toggleStock only after the store takes the new value. _render mirrors that flag
 * into the switch, its line and the link. The item list receives the flag when it opens, and the
 * flag is read again when the stock overview closes.
 */
#include "screens/catalog/menu_page.h"

#include "screens/catalog/category_screen.h"
#include "screens/catalog/menu_item_list_screen.h"
#include "screens/catalog/modifier_screen.h"
#include "screens/catalog/stock_management_screen.h"
#include "utils/preferences.h"
#include "widgets/icons.h"
#include "widgets/scroll_column.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/tinted_frame.h"
#include "widgets/toggle_switch.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// A card or row that runs its action when clicked.
class ActionFrame : public QFrame {
public:
    ActionFrame(std::function<void()> action, QWidget* parent) : QFrame(parent), _action(std::move(action))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        // The action runs only on a left-button release inside the frame, so pressing and then
        // dragging outside cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _action();
    }

private:
    std::function<void()> _action;
};

QLabel* iconLabel(const QString& icon, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(icon, color, size));
    return label;
}

} // namespace

QString MenuPage::stockPreferenceKey(int userId)
{
    // The key is per account, so user 7 uses "stock_enabled_7" and each account on the device
    // keeps its own setting.
    return QStringLiteral("stock_enabled_") + QString::number(userId);
}

MenuPage::MenuPage(int userId, QWidget* parent) : Page(QStringLiteral("Manajemen Menu"), parent), _userId(userId)
{
    setObjectName(QStringLiteral("menuPage"));
    setSubtitle(QStringLiteral("Kelola daftar menu, kategori, dan varian"));
    auto* menuIcon = new QLabel;
    menuIcon->setPixmap(Icons::pixmap(QStringLiteral("restaurant_menu"), Theme::onPrimary, 24));
    addAppBarAction(menuIcon);

    // Caps the column at 720 px wide.
    auto* scroll = ScrollColumn::fill(body(), {.margins = {16, 16, 16, 24}, .spacing = 10, .maximumWidth = 720});
    QWidget* column = scroll->content();
    QVBoxLayout* layout = scroll->column();

    layout->addWidget(_buildSectionHeader(QStringLiteral("Daftar Utama")));
    layout->addWidget(_buildMenuCard(QStringLiteral("restaurant_menu"), QStringLiteral("menuItemsCard"),
                                     QStringLiteral("Kelola makanan & minuman"), QStringLiteral("Item Menu")));
    layout->addWidget(_buildMenuCard(QStringLiteral("category"), QStringLiteral("categoriesCard"),
                                     QStringLiteral("Kelola kelompok menu"), QStringLiteral("Kategori")));
    layout->addWidget(_buildSectionHeader(QStringLiteral("Konfigurasi Tambahan")));
    layout->addWidget(_buildMenuCard(QStringLiteral("extension"), QStringLiteral("modifiersCard"),
                                     QStringLiteral("Extra keju, level pedas, dll"),
                                     QStringLiteral("Varian & Topping")));
    layout->addWidget(_buildSectionHeader(QStringLiteral("Stok & Ketersediaan")));

    auto* stock = new QFrame(column);
    Theme::makeCard(stock);
    auto* stockLayout = new QVBoxLayout(stock);
    stockLayout->setContentsMargins(16, 12, 16, 12);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(iconLabel(QStringLiteral("inventory_2"), Theme::primary, 28, stock));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Manajemen Stok"), stock);
    Theme::setTextRole(title, Theme::TextRole::Subtitle);
    texts->addWidget(title);
    _stockLine = new QLabel(stock);
    _stockLine->setObjectName(QStringLiteral("stockSwitchLine"));
    Theme::setTextRole(_stockLine, Theme::TextRole::Label);
    texts->addWidget(_stockLine);
    top->addLayout(texts, 1);
    _switch = new ToggleSwitch(stock);
    _switch->setObjectName(QStringLiteral("stockSwitch"));
    // The switch shows the stored value only: a flip is undone until the store has taken it.
    connect(_switch, &ToggleSwitch::clicked, this, [this](bool value) {
        // The click has already flipped the switch on screen. Putting the stored value back first
        // means it only changes once _toggleStock succeeds and calls _render.
        _switch->setChecked(_stockEnabled);
        _toggleStock(value);
    });
    top->addWidget(_switch, 0, Qt::AlignVCenter);
    stockLayout->addLayout(top);

    // Opened with reloadSwitchAfter set, so the stock flag is read again from Preferences when the
    // overview closes.
    _stockLink = new ActionFrame([this] { _open(new StockManagementScreen(_userId, pageStack()), true); }, stock);
    _stockLink->setObjectName(QStringLiteral("stockOverviewLink"));
    auto* link = new QVBoxLayout(_stockLink);
    link->setContentsMargins(0, 4, 0, 0);
    link->addWidget(new Divider(_stockLink));
    auto* linkRow = new QHBoxLayout;
    auto* linkText = new QLabel(QStringLiteral("Lihat & Kelola Stok Semua Menu"), _stockLink);
    Theme::setTextColor(linkText, Theme::primary);
    linkRow->addWidget(linkText, 1);
    linkRow->addWidget(iconLabel(QStringLiteral("chevron_right"), Theme::primary, 20, _stockLink));
    link->addLayout(linkRow);
    stockLayout->addWidget(_stockLink);
    layout->addWidget(stock);
    layout->addStretch(1);

    _render();
    _loadStockSetting();
}

QWidget* MenuPage::_buildSectionHeader(const QString& text)
{
    auto* label = new QLabel(text.toUpper(), body());
    Theme::setTextRole(label, Theme::TextRole::Badge);
    Theme::setTextColor(label, Theme::onSurfaceVariant);
    label->setContentsMargins(4, 12, 0, 0);
    return label;
}

QWidget* MenuPage::_buildMenuCard(const QString& icon, const QString& objectName, const QString& subtitle,
                                  const QString& title)
{
    // The card's name is copied into the click handler, which picks the screen to open from it;
    // any name other than the first two opens ModifierScreen.
    const QString name = objectName;
    auto* card = new ActionFrame(
        [this, name] {
            if (name == QLatin1String("menuItemsCard"))
                _open(new MenuItemListScreen(_userId, _stockEnabled, pageStack()), false);
            else if (name == QLatin1String("categoriesCard")) _open(new CategoryScreen(_userId, pageStack()), false);
            else _open(new ModifierScreen(_userId, pageStack()), false);
        },
        body());
    card->setObjectName(objectName);
    Theme::makeCard(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(16);
    row->addWidget(iconLabel(icon, Theme::primary, 28, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = new QLabel(title, card);
    Theme::setTextRole(heading, Theme::TextRole::Subtitle);
    texts->addWidget(heading);
    auto* line = new QLabel(subtitle, card);
    Theme::setTextRole(line, Theme::TextRole::Label);
    Theme::setTextColor(line, Theme::onSurfaceVariant);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    row->addWidget(iconLabel(QStringLiteral("chevron_right"), Theme::onSurfaceVariant, 20, card));
    return card;
}

void MenuPage::_loadStockSetting()
{
    const QString key = stockPreferenceKey(_userId);
    // No stored key means stock is off. A stored key that reads back gives its value. A key that
    // cannot be read leaves the current flag unchanged.
    if (!Preferences::containsKey(key)) {
        _stockEnabled = false;
    } else if (const auto stored = Preferences::getBool(key)) {
        _stockEnabled = *stored;
    } // else unreadable: the flag keeps its value
    _render();
}

void MenuPage::_toggleStock(bool value)
{
    try {
        // A failed write leaves _stockEnabled and every widget unchanged and returns before the
        // render.
        Preferences::setBool(stockPreferenceKey(_userId), value);
    } catch (const std::exception& e) {
        // The switch, its line and the link keep the old value; the failure is not silent.
        qWarning().noquote() << "Pengaturan stok tidak tersimpan:" << e.what();
        SnackBar::error(this, QStringLiteral("Pengaturan stok tidak dapat disimpan"));
        return;
    }
    _stockEnabled = value;
    _render();
}

void MenuPage::_render()
{
    _switch->setChecked(_stockEnabled);
    _stockLine->setText(_stockEnabled ? QStringLiteral("Aktif — stok terpantau per menu")
                                      : QStringLiteral("Nonaktif — fitur stok dimatikan"));
    Theme::setTextColor(_stockLine, _stockEnabled ? Theme::primary : Theme::onSurfaceVariant);
    // The link to the stock overview is shown only while stock is on.
    _stockLink->setVisible(_stockEnabled);
}

// The pages are made in the stack (see PageStack::open).
QCoro::Task<> MenuPage::_open(Page* page, bool reloadSwitchAfter)
{
    QPointer self(this);
    auto* stack = pageStack();
    // With no stack to take the page, nothing owns it, so it is deleted here.
    if (!stack) {
        delete page;
        co_return;
    }
    co_await stack->push(page);
    // Only the stock overview asks for this reload; the other pages leave the flag alone.
    if (reloadSwitchAfter && ::isMounted(self)) _loadStockSetting();
}
