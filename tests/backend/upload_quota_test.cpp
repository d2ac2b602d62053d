// The image quota counts what the records still show: a photo replaced again and again never fills
// it, an image no record shows goes once its grace is over, and one that a record shows never goes.
#include "backend_fixture.h"

#include <QDir>
#include <QFile>
#include <QThread>

namespace test {
namespace {

// A PNG signature and a header chunk, then filler: the back end looks at the first bytes only.
QByteArray image(int size)
{
    QByteArray bytes = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489");
    bytes.append(QByteArray(size - bytes.size(), 'x'));
    return bytes;
}

constexpr int photoBytes = 1000;

class UploadQuota : public BackendTest {
protected:
    // Each test starts a back end with its own limits instead of the suite's shared one.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void SetUp() override {}

    // Room for `photos` photos; graceMs: how long an image no record shows is kept.
    static std::unique_ptr<LocalBackend> start(int photos, int graceMs)
    {
        return std::make_unique<LocalBackend>(false,
                                              QStringList{"--upload-quota-bytes", QString::number(photos * photoBytes),
                                                          "--upload-grace-ms", QString::number(graceMs)});
    }

    void use(LocalBackend& backend) { client = std::make_unique<HttpClient>(backend.baseAddress()); }

    // Answers the new image's address; empty when refused.
    std::string upload(std::int64_t user, const char* type = "menu")
    {
        const auto reply = client->post("upload_image",
                                        Json{{"user_id", user},
                                             {"image_base64", image(photoBytes).toBase64().toStdString()},
                                             {"type", type}});
        EXPECT_TRUE(reply.success()) << reply.status << " " << reply.message();
        return reply.success() ? reply.data().at("url").get<std::string>() : std::string();
    }

    static bool stored(const LocalBackend& backend, const std::string& address)
    {
        const QString name = QString::fromStdString(address).section(QLatin1Char('/'), -1);
        return !name.isEmpty() && QFile::exists(QDir(backend.uploadsDir()).filePath(name));
    }

    std::int64_t menuItem(std::int64_t user, const std::string& photo)
    {
        return createId("menu_items",
                        Json{{"user_id", user}, {"name", "Teh"}, {"category", "Minuman"}, {"image_path", photo}});
    }
};

TEST_F(UploadQuota, ReplacingOnePhotoTwoHundredTimesNeverReachesTheQuota)
{
    // The item's photo, the branch's logo, the profile photo and one more.
    const auto backend = start(4, 60 * 60 * 1000);
    use(*backend);
    const auto user = newAccount();
    const auto branch = newBranch(user);
    const auto item = menuItem(user, upload(user));
    struct Record {
        QString path;
        const char* column;
        const char* type;
        int rounds;
    };
    const std::vector<Record> records{{QStringLiteral("menu_items/%1").arg(item), "image_path", "menu", 200},
                                      {QStringLiteral("branches/%1").arg(branch), "logo_path", "logo", 20},
                                      {QStringLiteral("users/%1").arg(user), "profile_image", "profile", 20}};
    std::string shown;
    for (const Record& record : records) {
        SCOPED_TRACE(record.column);
        for (int round = 0; round < record.rounds; ++round) {
            shown = upload(user, record.type);
            ASSERT_FALSE(shown.empty()) << "round " << round;
            ASSERT_TRUE(client->put(record.path, Json{{record.column, shown}}).success());
        }
        EXPECT_TRUE(stored(*backend, shown));
    }
    // Uploads that no save has named yet still count: a fifth photo does not fit.
    upload(user);
    const auto full = client->post("upload_image", Json{{"user_id", user},
                                                        {"image_base64", image(photoBytes).toBase64().toStdString()},
                                                        {"type", "menu"}});
    EXPECT_EQ(full.status, 413);
    // A deleted item lets its photo go too.
    ASSERT_TRUE(client->del(QStringLiteral("menu_items/%1").arg(item)).success());
    EXPECT_FALSE(upload(user).empty());
}

TEST_F(UploadQuota, AnImageNoRecordShowsGoesAfterItsGraceAndAShownOneNever)
{
    constexpr int graceMs = 1500;
    const auto backend = start(20, graceMs);
    use(*backend);
    const auto user = newAccount();
    const auto other = newAccount();
    const std::string shown = upload(user);
    menuItem(user, shown);
    // Another account's branch shows this account's image: it stays as well.
    const std::string borrowed = upload(user, "logo");
    const auto branch = newBranch(other);
    ASSERT_TRUE(client->put(QStringLiteral("branches/%1").arg(branch), Json{{"logo_path", borrowed}}).success());
    const std::string never = upload(user);
    const std::string replaced = upload(user);
    const auto item = menuItem(user, replaced);
    const QString itemPath = QStringLiteral("menu_items/%1").arg(item);
    const std::string replacement = upload(user);
    ASSERT_TRUE(client->put(itemPath, Json{{"image_path", replacement}}).success());
    // Within the grace an upload removes nothing: a save may still name the fresh ones.
    const std::string fresh = upload(user);
    for (const auto& address : {shown, borrowed, never, replaced, replacement, fresh})
        EXPECT_TRUE(stored(*backend, address)) << address;

    QThread::msleep(graceMs + 300);
    ASSERT_TRUE(client->put(itemPath, Json{{"image_path", fresh}}).success());
    upload(user);
    EXPECT_FALSE(stored(*backend, never));
    EXPECT_FALSE(stored(*backend, replaced));
    // Let go of just now: kept for an editor opened before, whose save may bring it back.
    for (const auto& address : {shown, borrowed, fresh, replacement}) EXPECT_TRUE(stored(*backend, address)) << address;

    ASSERT_TRUE(client->put(itemPath, Json{{"image_path", replacement}}).success());
    QThread::msleep(graceMs + 300);
    upload(user);
    EXPECT_FALSE(stored(*backend, fresh));
    for (const auto& address : {shown, borrowed, replacement}) EXPECT_TRUE(stored(*backend, address)) << address;
}

} // namespace
} // namespace test
