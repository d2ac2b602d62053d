/*
 * Holds the fixed catalogue of permission keys and their shown labels, in four titled groups, and
 * answers two questions from it: the full list of keys, and whether a role's stored text grants
 * one key. Nothing here reads or writes roles; callers pass the stored text in.
 */
#include "utils/permission_utils.h"

// Keys are what roles store, so they must stay unchanged once in use; only the labels may change
// freely. The order here is the order of getAllKeys.
const std::vector<PermissionGroup> PermissionUtils::permissionGroups = {
    {QStringLiteral("Dashboard & Laporan"),
     {
         {QStringLiteral("dash_view"), QStringLiteral("Akses Halaman Dashboard")},
         {QStringLiteral("dash_profit"), QStringLiteral("Tampilkan Laba Bersih / Profit")},
         {QStringLiteral("qa_order"), QStringLiteral("Aksi Cepat: Tombol Pesanan Baru")},
         {QStringLiteral("qa_table"), QStringLiteral("Aksi Cepat: Tombol Meja")},
         {QStringLiteral("qa_finance"), QStringLiteral("Aksi Cepat: Tombol Keuangan")},
         {QStringLiteral("qa_report"), QStringLiteral("Aksi Cepat: Tombol Laporan")},
     }},
    {QStringLiteral("Transaksi & Kasir"),
     {
         {QStringLiteral("pos_access"), QStringLiteral("Akses Halaman Kasir")},
         {QStringLiteral("trx_view"), QStringLiteral("Hanya Lihat Riwayat Transaksi")},
         {QStringLiteral("trx_return"), QStringLiteral("Bisa Retur, Edit & Hapus Transaksi")},
     }},
    {QStringLiteral("Keuangan"),
     {
         {QStringLiteral("finance_view"), QStringLiteral("Akses Laporan Keuangan")},
     }},
    {QStringLiteral("Menu Pengaturan (Settings)"),
     {
         {QStringLiteral("set_product"), QStringLiteral("Tampilkan: Manajemen Produk & Bahan")},
         {QStringLiteral("set_display"), QStringLiteral("Tampilkan: Pengaturan Tampilan & Struk")},
         {QStringLiteral("set_business"), QStringLiteral("Tampilkan: Pengaturan Bisnis (Cabang, Meja)")},
         {QStringLiteral("set_payment"), QStringLiteral("Tampilkan: Transaksi & Promo")},
         {QStringLiteral("set_staff"), QStringLiteral("Tampilkan: Manajemen Karyawan & Peran")},
         {QStringLiteral("set_system"), QStringLiteral("Tampilkan: Sistem (Printer & Reset)")},
     }},
};

QStringList PermissionUtils::getAllKeys()
{
    QStringList keys;
    // Group by group and then key by key, giving sixteen keys that begin with dash_view,
    // dash_profit, qa_order.
    for (const PermissionGroup& group : permissionGroups)
        for (const Permission& permission : group.permissions) keys.append(permission.key);
    return keys;
}

bool PermissionUtils::hasPermission(const QString& stored, const QString& key)
{
    // With stored "dash_view,pos_access", "pos_access" is granted but "pos" is not, and "
    // dash_view,pos_access" does not grant "dash_view". An empty stored text splits into one empty
    // item, so it grants nothing but an empty key. Lowercase "all" grants nothing.
    return stored == QLatin1String("ALL") || stored.split(QLatin1Char(',')).contains(key);
}
