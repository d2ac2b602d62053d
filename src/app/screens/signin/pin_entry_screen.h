#pragma once

#include "models/employee.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QIcon>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// The four-digit PIN of the employee picked on the employee list.
class PinEntryScreen : public Page {
    Q_OBJECT
public:
    // `onBack` runs when the page is left with its back arrow.
    PinEntryScreen(Employee employee, int userId, std::function<void()> onBack, QWidget* parent = nullptr);

    QString enteredPin() const { return _enteredPin; }

protected:
    void onBackPressed() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _onKeypadTap(const QString& digit);
    void _onBackspace();
    void _onClear();
    QCoro::Task<> _verifyPin();
    QPushButton* _buildKeypadButton(const QString& key, const std::optional<QIcon>& icon = std::nullopt,
                                    const std::optional<QColor>& iconColor = std::nullopt);
    void _renderDots();

    Employee _employee;
    int _userId;
    std::function<void()> _onBack;
    QString _enteredPin;
    QList<QLabel*> _dots;
};
