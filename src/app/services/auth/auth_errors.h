#pragma once

#include <QString>

// Turns the Identity Toolkit's error message ("EMAIL_NOT_FOUND", "WEAK_PASSWORD : Password should be
// at least 6 characters", "API key not valid. ...") into the code the screens' tables use
// ("user-not-found", "weak-password", "invalid-api-key") and the message text that goes with it:
// our Indonesian text for the code (the service's own detail after " : " is English and not shown),
// empty for a code we have no text for.
struct AuthErrorText {
    QString code;
    QString message;
};

AuthErrorText authErrorFromServer(const QString& serverMessage);

// The Indonesian message for a code, empty for codes we have no text for.
QString authErrorMessage(const QString& code);
