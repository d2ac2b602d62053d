#pragma once

#include <QByteArray>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace backend {

// Buffers of large answers, used again once every other copy is gone (the socket has sent the
// answer). A fresh buffer of many megabytes costs a page fault per page, which on some machines
// costs more than writing the answer into it.
class BufferPool {
public:
    // The process's pool for answers.
    static BufferPool& answers();

    // A buffer nobody else holds, with the capacity it had; empty when none is free.
    QByteArray take();
    // Holds on to buffer (a shallow copy): take() hands it out again once it is the only copy.
    // Beyond the limits below a buffer is not kept.
    void keep(QByteArray buffer);

    // Eight tills reading a year of sales at once hold about 24 buffers, some 500 MB; once the
    // rush is over, a buffer unused for a while is let go at the next large answer.
    static constexpr std::size_t maxBuffers = 32;
    static constexpr qsizetype maxBytes = qsizetype(768) * 1024 * 1024;
    static constexpr std::chrono::seconds maxIdle{30};

private:
    struct Kept {
        QByteArray buffer;
        std::chrono::steady_clock::time_point since;
    };
    std::mutex _mutex;
    std::vector<Kept> _buffers;
};

// Appends into a QByteArray through a plain pointer: for the few bytes of one column,
// QByteArray::append costs more than the copy. take() hands the text over without a copy. A
// writer of large texts takes its buffer from a pool and leaves it there for the next one.
class TextWriter {
public:
    explicit TextWriter(qsizetype capacity, BufferPool* pool = nullptr);
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void append(std::string_view text)
    {
        reserve(qsizetype(text.size()));
        std::memcpy(_data + _size, text.data(), text.size());
        _size += qsizetype(text.size());
    }
    void append(char c)
    {
        reserve(1);
        _data[_size++] = c;
    }
    void appendInteger(std::int64_t value)
    {
        reserve(24);
        _size = std::to_chars(_data + _size, _data + _size + 24, value).ptr - _data;
    }
    // As Json writes a real: the shortest text that reads back the same, 15000.0 and 1000000.0
    // (not 15000 or 1e+06), an exponent only below 0.0001 or from 1e+15, null for infinities.
    void appendReal(double value);
    // A JSON string, escaped as Json escapes it.
    void appendString(std::string_view text);

    void chop(qsizetype n) { _size -= n; }
    qsizetype size() const { return _size; }
    std::string_view view(qsizetype begin, qsizetype end) const { return {_data + begin, std::size_t(end - begin)}; }

    // The text; a pool keeps a copy, to use it again once the caller's copies are gone.
    QByteArray take();

private:
    void reserve(qsizetype more)
    {
        if (_size + more > _buffer.size()) grow(more);
    }
    void grow(qsizetype more);

    BufferPool* _pool;
    QByteArray _buffer;
    char* _data = nullptr;
    qsizetype _size = 0;
};

} // namespace backend
