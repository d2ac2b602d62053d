// Which image paths may be opened: addresses are fetched, local files only when picked now.
#include "widgets/image_picker.h"

#include "support/await.h"
#include "support/temp_home.h"

#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// One path and whether isRemoteImageAddress must accept it.
struct AddressCase {
    const char* path;
    bool remote;
};
class RemoteImageAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(RemoteImageAddress, OnlyHttpAndHttps)
{
    // The path is streamed after the check so a failing case names its input.
    EXPECT_EQ(isRemoteImageAddress(QString::fromUtf8(GetParam().path)), GetParam().remote) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Paths, RemoteImageAddress,
                         ::testing::Values(AddressCase{"http://127.0.0.1/uploads/a.png", true},
                                           AddressCase{"HTTPS://cdn.example/a.png", true},
                                           AddressCase{"httpfoo/a.png", false},
                                           AddressCase{"\\\\fileserver\\share\\a.png", false},
                                           AddressCase{"file:///etc/passwd", false},
                                           AddressCase{"/home/user/a.png", false},
                                           AddressCase{"C:\\Users\\a.png", false}, AddressCase{"", false}));

TEST(PickedImageFile, AnExistingFileCountsOnlyOnceThePickerAnsweredIt)
{
    test::TempHome home;
    const QString path = home.path() + QStringLiteral("/photo.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    // A file that exists on disk is refused until the picker has answered it.
    EXPECT_FALSE(isPickedImageFile(path));
    rememberPickedImageFile(path);
    EXPECT_TRUE(isPickedImageFile(path));
    // A spelling with "/./" still matches, so the remembered path is compared in a normalised
    // form.
    EXPECT_TRUE(isPickedImageFile(home.path() + QStringLiteral("/./photo.png")));
    QFile::remove(path);
    // After removal it is refused again, so existence is checked at each call.
    EXPECT_FALSE(isPickedImageFile(path)) << "gone since";
}

TEST(PickImageFile, TheCameraFailsOnTheDesktop)
{
    QWidget parent;
    // On the desktop the camera source makes the awaited result throw std::runtime_error.
    EXPECT_THROW(test::await(pickImageFile(&parent, ImageSource::Camera)), std::runtime_error);
}

TEST(FetchNetworkImage, NeverReadsALocalPath)
{
    // A local path yields a null image instead of the file's contents.
    EXPECT_TRUE(test::await(fetchNetworkImage(QStringLiteral("/etc/hostname"))).isNull());
}

} // namespace
