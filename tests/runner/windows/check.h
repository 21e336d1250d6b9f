#pragma once
// A small test harness for the Windows programs, which have neither Qt nor a
// test library: named cases, checks that stop the case, one summary line.
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

namespace check {

struct Failure : std::exception {};

inline int& failures() {
    static int count = 0;
    return count;
}

inline void fail(const std::string& what, const char* file, int line) {
    std::printf("  FAIL %s:%d: %s\n", file, line, what.c_str());
    std::fflush(stdout);
    throw Failure{};
}

template <class A, class B>
void equal(const A& a, const B& b, const char* ta, const char* tb, const char* file, int line) {
    if (a == b)
        return;
    std::ostringstream text;
    text << ta << " == " << tb << " (" << a << " vs " << b << ")";
    fail(text.str(), file, line);
}

struct Case {
    const char* name;
    void (*run)();
};

// Runs every case; the exit code is the number of failed cases.
inline int runAll(const std::vector<Case>& cases) {
    int passed = 0;
    int failed = 0;
    for (const Case& c : cases) {
        std::printf("%s\n", c.name);
        std::fflush(stdout);
        try {
            c.run();
            ++passed;
        } catch (const Failure&) {
            ++failed;
        } catch (const std::exception& e) {
            std::printf("  FAIL: exception %s\n", e.what());
            ++failed;
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed;
}

} // namespace check

#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::check::fail(#condition, __FILE__, __LINE__);                                         \
    } while (0)
#define CHECK_EQ(a, b) ::check::equal((a), (b), #a, #b, __FILE__, __LINE__)
