#pragma once

// What the registration page decides without any widget: the field checks of its steps, the texts
// for the cloud service's failure codes, and the temporary password of step 1.

#include <QString>

#include <optional>

// Step 1: applied to the e-mail as typed, so surrounding blanks fail the pattern.
std::optional<QString> registerEmailError(const QString& typed);
// Step 3: names are checked without surrounding blanks, the password as typed.
std::optional<QString> accountNameError(const QString& typed);
std::optional<QString> businessNameError(const QString& typed);
std::optional<QString> newPasswordError(const QString& typed);
std::optional<QString> passwordConfirmationError(const QString& typed, const QString& password);

// The red snack bar for a failure of step 1 (creating the cloud account) and of step 3.
QString registrationStartFailureText(const QString& code, const QString& message);
QString registrationCompleteFailureText(const QString& code, const QString& message);

// The password a cloud account carries between step 1 and step 3. Every installation must use the
// same value, since step 1 signs in with it to resume a registration begun elsewhere; the
// environment variable TAVELO_REGISTRATION_TEMP_PASSWORD replaces the built-in default.
QString registrationTemporaryPassword();
