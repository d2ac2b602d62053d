#pragma once

#include "services/auth/auth_service.h"
#include "widgets/async_guard.h"
#include "widgets/page_stack.h"

#include <QCoro/QCoroTask>
#include <QPushButton>

#include <optional>

class LoginFormField;
class QLabel;
class QStackedWidget;
class QVariantAnimation;
class Spinner;

// A line of the step-2 instructions: a number on a small green circle, then the text.
class StepItem : public QWidget {
    Q_OBJECT
public:
    StepItem(const QString& number, const QString& text, QWidget* parent = nullptr);
};

// The three numbered circles above the registration: done, current and later steps.
class RegisterStepIndicator : public QWidget {
    Q_OBJECT
public:
    explicit RegisterStepIndicator(QWidget* parent = nullptr);
    void setCurrentStep(int step);
    int currentStep() const { return _step; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _step = 1;
    double _shownStep = 1.0;
    QVariantAnimation* _animation = nullptr;
};

// A step button whose icon gives way to a small spinner while its step runs; the label stays.
class RegisterStepButton : public QPushButton {
    Q_OBJECT
public:
    RegisterStepButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _placeSpinner();

    QIcon _icon;
    Spinner* _spinner = nullptr;
    bool _busy = false;
};

// Registration of a new owner in three steps: prove the e-mail address, wait for its
// verification, then name the account and the business and choose the password.
class RegisterScreen : public Page {
    Q_OBJECT
public:
    explicit RegisterScreen(QWidget* parent = nullptr);

    int currentStep() const { return _currentStep; }

protected:
    void onBackPressed() override;

private:
    QCoro::Task<> _sendVerificationEmail();
    QCoro::Task<> _checkVerification();
    QCoro::Task<> _resendVerification();
    void _changeEmail();
    QCoro::Task<> _completeRegistration();
    QCoro::Task<> _leave();
    QWidget* _buildStepIndicator();
    QWidget* _buildStep1();
    QWidget* _buildStep2();
    QWidget* _buildStep3();
    void _setStep(int step);

    int _currentStep = 1;
    // Only the step buttons wait for it; "Ganti Email" and the back arrow stay usable.
    SingleFlight _busy;
    std::optional<AuthUser> _verifiedUser;
    bool _leaving = false;

    RegisterStepIndicator* _indicator = nullptr;
    QStackedWidget* _steps = nullptr;
    LoginFormField* _emailField = nullptr;
    QLabel* _sentToLabel = nullptr;
    LoginFormField* _emailReadOnlyField = nullptr;
    LoginFormField* _accountNameField = nullptr;
    LoginFormField* _businessNameField = nullptr;
    LoginFormField* _passwordField = nullptr;
    LoginFormField* _confirmField = nullptr;
};
