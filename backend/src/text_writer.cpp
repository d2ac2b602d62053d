#include "text_writer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace backend {

BufferPool& BufferPool::answers()
{
    static BufferPool pool;
    return pool;
}

QByteArray BufferPool::take()
{
    std::lock_guard lock(_mutex);
    for (auto it = _buffers.begin(); it != _buffers.end(); ++it) {
        if (!it->isDetached()) continue;
        // The last other holder let go on another thread: see its final reads before writing.
        std::atomic_thread_fence(std::memory_order_acquire);
        QByteArray buffer = std::move(*it);
        _buffers.erase(it);
        return buffer;
    }
    return {};
}

void BufferPool::keep(QByteArray buffer)
{
    if (buffer.capacity() > maxCapacity) return;
    std::lock_guard lock(_mutex);
    if (_buffers.size() < maxBuffers) _buffers.push_back(std::move(buffer));
}

TextWriter::TextWriter(qsizetype capacity, BufferPool* pool)
    : _pool(pool), _buffer(pool ? pool->take() : QByteArray())
{
    _buffer.resize(std::max(capacity, _buffer.capacity()));
    _data = _buffer.data();
}

TextWriter::~TextWriter()
{
    if (_pool && !_buffer.isNull()) _pool->keep(std::move(_buffer));
}

void TextWriter::grow(qsizetype more)
{
    // Doubling through resize() grows in place where it can (realloc).
    _buffer.resize(std::max(2 * _buffer.size(), _size + more));
    _data = _buffer.data();
}

void TextWriter::appendReal(double value)
{
    reserve(32);
    char* start = _data + _size;
    char* end = std::to_chars(start, start + 30, value).ptr;
    if (std::string_view(start, std::size_t(end - start)).find_first_of(".eEn") == std::string_view::npos) {
        *end++ = '.';
        *end++ = '0';
    }
    _size = end - _data;
}

void TextWriter::appendString(std::string_view text)
{
    append('"');
    std::size_t run = 0; // start of the stretch that needs no escape
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '"': append("\\\""); break;
        case '\\': append("\\\\"); break;
        case '\n': append("\\n"); break;
        case '\r': append("\\r"); break;
        case '\t': append("\\t"); break;
        default: {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
            append(escaped);
        }
        }
    }
    append(text.substr(run));
    append('"');
}

QByteArray TextWriter::take()
{
    _buffer.truncate(_size);
    QByteArray text = std::move(_buffer);
    _buffer = QByteArray();
    if (_pool) _pool->keep(text);
    return text;
}

} // namespace backend
