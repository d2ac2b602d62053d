// Large answers reuse their buffers: one still being sent must never be written into again.
#include "text_writer.h"

#include <gtest/gtest.h>

namespace backend {
namespace {

TEST(BufferPool, HandsOutABufferAgainOnlyOnceNoOtherCopyIsLeft)
{
    BufferPool pool;
    QByteArray sending;
    const char* memory = nullptr;
    {
        TextWriter writer(64 * 1024, &pool);
        writer.append("{\"a\":1}");
        sending = writer.take(); // the socket's copy; the pool keeps another
        memory = sending.constData();
    }
    EXPECT_TRUE(pool.take().isNull()) << "a buffer still being sent was handed out";

    sending = QByteArray(); // sent
    TextWriter next(16, &pool);
    next.append("[]");
    const QByteArray reused = next.take();
    EXPECT_EQ(reused, "[]");
    EXPECT_EQ(reused.constData(), memory);
    EXPECT_GE(reused.capacity(), 64 * 1024);
}

} // namespace
} // namespace backend
