#pragma once

#include "models/user.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>

class BusyButton;
class LoginFormField;
class QPushButton;

// The owner's sign-in with the cloud account's e-mail and password; also the way to the
// registration, the password reset and the employee list.
class LoginScreen : public Page {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget* parent = nullptr);

private:
    QCoro::Task<> _login();
    void _showVerificationDialog(QString email);
    void _resendVerificationEmail();
    QCoro::Task<> _showForgotPasswordDialog();
    QCoro::Task<> _sendPasswordReset(QString email);
    QCoro::Task<> _backToEmployeeLogin();
    // Makes sure the account has the "Owner" role and an employee holding it.
    static QCoro::Task<> _ensureOwnerEmployee(int userId, User account);

    LoginFormField* _emailField = nullptr;
    LoginFormField* _passwordField = nullptr;
    BusyButton* _loginButton = nullptr;
    // Sign-in, password reset and the way back to the employee list: one at a time, since two
    // overlapping sign-ins would each create an owner employee.
    SingleFlight _busy;
};
