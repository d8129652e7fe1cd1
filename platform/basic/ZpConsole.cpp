/*
 * Keeps a console's lines and shown state in memory under one mutex. Creation asks a process-wide
 * factory first and falls back to this plain class, which stores its callback without calling it
 * here.
 */
#include "ZpConsole.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<ZpConsole::Factory> gFactory{nullptr};

} // namespace

ZpConsole* ZpConsole::create(ZpConsoleCallback* callback)
{
    Factory factory = gFactory.load();
    if (factory) {
        // A factory that answers null does not fail the creation: the plain console below is made.
        if (ZpConsole* console = factory(callback))
            return console;
    }
    return new ZpConsole(callback);
}

ZpConsole::Factory ZpConsole::setFactory(Factory factory)
{
    return gFactory.exchange(factory);
}

ZpConsole::ZpConsole(ZpConsoleCallback* callback) : mCallback(callback)
{
}

void ZpConsole::add(const char* text, int32_t level)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // A null text is held as an empty line, which getText() gives as a bare line break.
    mLines.push_back(Line{text ? text : "", level});
    while (mLines.size() > static_cast<size_t>(kMaxLines))
        mLines.pop_front();
}

void ZpConsole::show(int32_t kind)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mVisible = true;
    mKind = kind;
}

void ZpConsole::raise(int32_t kind)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // A hidden console keeps its kind and stays hidden.
    if (mVisible)
        mKind = kind;
}

void ZpConsole::hide()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mVisible = false;
}

bool ZpConsole::isVisible() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mVisible;
}

int32_t ZpConsole::getKind() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mKind;
}

char* ZpConsole::getText() const
{
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mLines.empty())
            return nullptr;
        for (const Line& line : mLines) {
            text += line.text;
            if (line.text.empty() || line.text.back() != '\n')
                text += '\n';
        }
    }
    // Copied after the lock is released, so add() does not wait for it; null also comes back when
    // the allocation fails.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

int32_t ZpConsole::getNumLines() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return static_cast<int32_t>(mLines.size());
}
