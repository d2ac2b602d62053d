#pragma once

// The fixed information pages of the settings hub: about, privacy policy, terms and conditions.

#include "widgets/page_stack.h"

class AboutScreen : public Page {
    Q_OBJECT
public:
    explicit AboutScreen(QWidget* parent = nullptr);
};

class PrivacyPolicyScreen : public Page {
    Q_OBJECT
public:
    explicit PrivacyPolicyScreen(QWidget* parent = nullptr);
};

class TermsConditionsScreen : public Page {
    Q_OBJECT
public:
    explicit TermsConditionsScreen(QWidget* parent = nullptr);
};

// The operator's contact lines of the two "Kontak" sections and the month of the last update of
// both documents; whoever runs the service sets them once at start-up.
struct LegalContact {
    QString email = QStringLiteral("support@tavelo.id");
    QString company = QStringLiteral("Tavelo");
    QString address = QStringLiteral("Indonesia");
    QString lastUpdated = QStringLiteral("Desember 2026");
};
LegalContact& legalContact();
