// The desktop's picture gallery: the pictures folder, one folder per album.
#include "widgets/desktop_platform.h"

#include "support/await.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An ASSERT here only returns from this helper, and the calling test carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing copy fails the comparison instead
    // of throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DesktopGallerySaver, CopiesIntoTheAlbumFolderReplacingASameNamedPicture)
{
    // The pictures location must fall under the temporary home, as the ASSERT below checks, so
    // that nothing is written outside it.
    test::TempHome home;
    QTemporaryDir source;
    const QString card = source.filePath("kartu_member_budi.png");
    writeFile(card, "first");
    DesktopGallerySaver gallery;
    test::await(gallery.saveToAlbum(card, "Kartu Member"));
    const QString album =
        QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).filePath("Kartu Member");
    ASSERT_TRUE(album.startsWith(home.path()));
    EXPECT_EQ(readFile(album + "/kartu_member_budi.png"), "first");

    // Saving new bytes under the same name must overwrite the copy already in the album.
    writeFile(card, "second");
    test::await(gallery.saveToAlbum(card, "Kartu Member"));
    EXPECT_EQ(readFile(album + "/kartu_member_budi.png"), "second");
}

TEST(DesktopGallerySaver, AFailureIsThrown)
{
    test::TempHome home;
    DesktopGallerySaver gallery;
    // An album that cannot be a folder: a file already holds its name.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_TRUE(pictures.startsWith(home.path()));
    ASSERT_TRUE(QDir().mkpath(pictures));
    // A plain file with the album's name stands where the folder would go, so the first save must
    // throw.
    writeFile(pictures + "/Kartu Member", "not a folder");
    QTemporaryDir source;
    writeFile(source.filePath("card.png"), "png");
    EXPECT_THROW(test::await(gallery.saveToAlbum(source.filePath("card.png"), "Kartu Member")), std::runtime_error);
    // A picture that is not there.
    EXPECT_THROW(test::await(gallery.saveToAlbum(home.path() + "/missing.png", "Andere")), std::runtime_error);
}

} // namespace
