#include "text_writer.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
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
    const auto now = std::chrono::steady_clock::now();
    QByteArray found;
    for (auto it = _buffers.begin(); it != _buffers.end();) {
        if (!it->buffer.isDetached()) {
            ++it;
        } else if (found.isNull()) {
            // The last other holder let go on another thread: see its final reads before writing.
            std::atomic_thread_fence(std::memory_order_acquire);
            found = std::move(it->buffer);
            it = _buffers.erase(it);
        } else if (now - it->since > maxIdle) {
            it = _buffers.erase(it);
        } else {
            ++it;
        }
    }
    return found;
}

void BufferPool::keep(QByteArray buffer)
{
    std::lock_guard lock(_mutex);
    if (_buffers.size() >= maxBuffers) return;
    qsizetype bytes = buffer.capacity();
    for (const auto& kept : _buffers) bytes += kept.buffer.capacity();
    if (bytes <= maxBytes) _buffers.push_back({std::move(buffer), std::chrono::steady_clock::now()});
}

TextWriter::TextWriter(qsizetype capacity, BufferPool* pool) : _pool(pool), _buffer(pool ? pool->take() : QByteArray())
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
    // By half again through resize(), which grows in place where it can (realloc): a pooled
    // buffer keeps its capacity, so less overshoot means more of them fit the pool.
    _buffer.resize(std::max(_buffer.size() + _buffer.size() / 2, _size + more));
    _data = _buffer.data();
}

void TextWriter::appendReal(double value)
{
    reserve(32);
    char* start = _data + _size;
    char* end = start;
    if (!std::isfinite(value)) {
        // As Json writes what JSON cannot say.
        end = std::copy_n("null", 4, start);
    } else {
        // As Json writes a real: plain digits from 0.0001 up to below 1e+15 (1000000.0), an
        // exponent outside (1e+15, 1e-05); either way the shortest digits that read back the same.
        // A whole number gets ".0", so that it stays a real.
        const double magnitude = std::fabs(value);
        const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e15);
        end = std::to_chars(start, start + 30, value, plain ? std::chars_format::fixed : std::chars_format::scientific)
                  .ptr;
        if (plain && std::find(start, end, '.') == end) end = std::copy_n(".0", 2, end);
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
