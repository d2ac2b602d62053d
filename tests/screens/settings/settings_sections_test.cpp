/*
 * Checks which settings sections and entries a stored permission text unlocks, through
 * visibleSettingsSections and showsReducedSettingsPage. describe flattens each visible section
 * into one line, so a whole layout is compared as a single list. Going by the cases, keys are
 * matched exactly and with case: "all" and " set_staff" unlock nothing, while "ALL" unlocks every
 * section. The reduced page is shown when none of the six settings keys is present.
 */
#include "utils/dashboard_access.h"

#include <gtest/gtest.h>

namespace {

// "Heading: entry|entry" per visible section.
QStringList describe(const QString& stored)
{
    // A section with heading "H" and entries "a" and "b" becomes the line "H: a|b"; sections come
    // in the order visibleSettingsSections returns them.
    QStringList lines;
    for (const SettingsSection& section : visibleSettingsSections(stored)) {
        QStringList titles;
        for (const SettingsEntry& entry : section.entries) titles << entry.title;
        lines << section.heading + QStringLiteral(": ") + titles.join(QLatin1Char('|'));
    }
    return lines;
}

// The info section shows in every case here that is not the reduced page, so each expected list
// ends with it.
const QString kInfo = QStringLiteral("Info & Legal: Tentang Aplikasi|Kebijakan Privasi|Syarat & Ketentuan");

TEST(SettingsSections, FullAccessShowsEverySectionAndBothFullAccessEntries)
{
    // "ALL" alone yields Edit Profil and Reset Semua Data; the cases below with narrower keys lose
    // them.
    EXPECT_FALSE(showsReducedSettingsPage(QStringLiteral("ALL")));
    EXPECT_EQ(describe(QStringLiteral("ALL")),
              (QStringList{
                  "Manajemen Produk: Manajemen Menu|Bahan Baku",
                  "Tampilan & Display: Pengaturan Struk",
                  "Pengaturan Bisnis: Cabang|Manajemen Meja|Jenis Penjualan",
                  "Transaksi & Promo: Metode Pembayaran|Pengaturan Pajak|Promo & Diskon",
                  "Manajemen Orang: Edit Profil|Manajemen Peran|Manajemen Karyawan",
                  "Sistem: Pengaturan Printer|Reset Semua Data",
                  kInfo,
              }));
}

struct ReducedCase {
    const char* stored;
    bool reduced;
};
class ReducedPage : public ::testing::TestWithParam<ReducedCase> {};

TEST_P(ReducedPage, WithoutAnyOfTheSixKeys)
{
    EXPECT_EQ(showsReducedSettingsPage(QString::fromUtf8(GetParam().stored)), GetParam().reduced) << GetParam().stored;
}

// One settings key is enough even beside keys that are not settings keys, as in
// "dash_view,set_display"; the leading blank in " set_staff" makes it no key at all.
INSTANTIATE_TEST_SUITE_P(Texts, ReducedPage,
                         ::testing::Values(ReducedCase{"", true}, ReducedCase{"dash_view,qa_order,pos_access", true},
                                           ReducedCase{"all", true}, ReducedCase{" set_staff", true},
                                           ReducedCase{"set_staff", false}, ReducedCase{"dash_view,set_display", false},
                                           ReducedCase{"ALL", false}));

TEST(SettingsSections, StaffAloneHidesEditProfile)
{
    // The people section keeps roles and employees but drops Edit Profil without full access.
    EXPECT_EQ(describe(QStringLiteral("set_staff")),
              (QStringList{"Manajemen Orang: Manajemen Peran|Manajemen Karyawan", kInfo}));
}

TEST(SettingsSections, SystemWithoutFullAccessHidesTheReset)
{
    // set_system without "ALL" keeps the printer entry and drops the reset.
    EXPECT_EQ(describe(QStringLiteral("set_system,set_staff")),
              (QStringList{"Manajemen Orang: Manajemen Peran|Manajemen Karyawan", "Sistem: Pengaturan Printer",
                           kInfo}));
    // A blank after the comma makes the second key " set_staff", which passes nothing.
    EXPECT_EQ(describe(QStringLiteral("set_system, set_staff")), (QStringList{"Sistem: Pengaturan Printer", kInfo}));
}

} // namespace
