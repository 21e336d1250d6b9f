// vindrel_player.exe as a whole, under Wine with the fake engine as data\app.so:
// its resources read from the file, then runs at several DPIs, without a view,
// and with arguments, each checked through the fake engine's log and the exit
// code.
#include "check.h"
#include "codec/method_codec.h"
#include "text.h"
#include "window_support.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using vindrel::codec::MethodReply;
using vindrel::runner::wideToUtf8;

namespace {

std::wstring playerPath; // the player beside its data\app.so (the fake engine)
std::wstring workFolder; // the current folder of the runs: never the player's

// One line of the fake engine's log: its event and key=value fields.
struct Event {
    std::string name;
    std::map<std::string, std::string> fields;
    std::vector<std::string> arguments;
};

std::vector<Event> parseLog(const std::string& text) {
    std::vector<Event> events;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        Event event;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            const size_t eq = word.find('=');
            if (eq == std::string::npos) {
                event.name += (event.name.empty() ? "" : " ") + word;
            } else if (word.compare(0, eq, "arg") == 0) {
                event.arguments.push_back(word.substr(eq + 1));
            } else {
                event.fields[word.substr(0, eq)] = word.substr(eq + 1);
            }
        }
        events.push_back(event);
    }
    return events;
}

std::string unhex(const std::string& text) {
    std::string out;
    if (text == "-")
        return out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += char(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

struct Run {
    DWORD exitCode = 999;
    std::vector<Event> events;

    const Event* find(const std::string& name, const std::string& key = {},
                      const std::string& value = {}) const {
        for (const Event& e : events)
            if (e.name == name &&
                (key.empty() || (e.fields.count(key) && e.fields.at(key) == value)))
                return &e;
        return nullptr;
    }
    std::string field(const std::string& name, const std::string& key) const {
        const Event* e = find(name);
        return e && e->fields.count(key) ? e->fields.at(key) : std::string("<none>");
    }
    // The reply to a method, decoded.
    MethodReply reply(const std::string& method) const {
        const Event* e = find("reply", "method", method);
        if (!e)
            check::fail("no reply to " + method, __FILE__, __LINE__);
        const std::string bytes = unhex(e->fields.at("bytes"));
        return vindrel::codec::decodeReply(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
    }
    // No reply came while the program was still inside the engine's call.
    bool answeredFromTheLoop(const std::string& method) const {
        bool inside = false;
        for (const Event& e : events) {
            if (e.name == "call" && e.fields.count("method") && e.fields.at("method") == method)
                inside = true;
            else if (e.name == "call returned")
                inside = false;
            else if (e.name == "reply" && inside)
                return false;
        }
        return true;
    }
};

void setDpi(DWORD dpi) {
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi,
                    sizeof dpi);
}

Run runPlayer(DWORD dpi, const char* mode, const std::wstring& arguments = {},
              const std::wstring& program = playerPath,
              const std::wstring& currentFolder = workFolder) {
    Run run;
    const std::wstring log = workFolder + L"\\engine.log";
    DeleteFileW(log.c_str());
    setDpi(dpi);
    SetEnvironmentVariableW(L"VINDREL_FAKE_ENGINE_LOG", log.c_str());
    SetEnvironmentVariableA("VINDREL_FAKE_ENGINE_MODE", mode);
    std::wstring commandLine =
        L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" ") + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        currentFolder.c_str(), &startup, &process))
        check::fail("the player does not start", __FILE__, __LINE__);
    // A safety net only: the run ends by itself once the script has closed the window.
    const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 998);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    setDpi(96);
    std::ifstream file(log.c_str(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    run.events = parseLog(text.str());
    return run;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string playerFolderUtf8() {
    const std::string path = wideToUtf8(playerPath.c_str());
    return path.substr(0, path.find_last_of('\\'));
}

// The whole scripted run at 144 DPI: creation, first frame, both channels,
// full screen and back, the screen kept awake, closing.
void runAt144Dpi() {
    const Run run = runPlayer(144, "script");
    CHECK_EQ(run.exitCode, DWORD(0));
    // Created hidden at the scaled origin and size.
    CHECK_EQ(run.field("created", "window"), std::string("15,15,1920,1080"));
    CHECK_EQ(run.field("created", "visible"), std::string("0"));
    // Installation paths from the program's folder, whatever the current one.
    const Event* create = run.find("create");
    CHECK(create);
    CHECK_EQ(lower(unhex(create->fields.at("assets"))),
             lower(playerFolderUtf8() + "\\data\\assets"));
    CHECK_EQ(lower(unhex(create->fields.at("library"))),
             lower(playerFolderUtf8() + "\\data\\app.so"));
    CHECK_EQ(create->fields.at("argc"), std::string("0"));
    CHECK_EQ(unhex(create->fields.at("title")), std::string("Vindrel Player"));
    CHECK_EQ(create->fields.at("title_units"), std::string("14"));
    CHECK_EQ(create->fields.at("class_icon"), std::string("1"));
    // Hidden until the frame, then maximized with the view filling it and focused.
    CHECK_EQ(run.field("frame", "visible"), std::string("0"));
    CHECK_EQ(run.field("shown", "visible"), std::string("1"));
    CHECK_EQ(run.field("shown", "zoomed"), std::string("1"));
    CHECK_EQ(run.field("shown", "child"), run.field("shown", "client"));
    CHECK_EQ(run.field("shown", "focus"), std::string("1"));
    // The view's size at creation was the client area of the new window.
    const std::string client = run.field("created", "client");
    CHECK_EQ("0,0," + create->fields.at("size"), client);

    const MethodReply info = run.reply("getAppInfo");
    CHECK(info.kind == MethodReply::Kind::success);
    CHECK(info.value.find("versionName") && info.value.find("versionName")->toText() == "1.0.1");
    const auto* build = info.value.find("buildNumber");
    CHECK(build && build->kind() == vindrel::codec::Value::Kind::int32 && build->toInteger() == 2);
    CHECK(run.answeredFromTheLoop("getAppInfo"));
    CHECK(run.answeredFromTheLoop("setFullScreen"));

    // Full screen covers the monitor without a frame; again changes nothing;
    // leaving restores the maximized placement and the frame.
    CHECK_EQ(run.field("full screen", "window"), run.field("full screen", "monitor"));
    CHECK_EQ(run.field("full screen", "caption"), std::string("0"));
    CHECK_EQ(run.field("full screen again", "window"), run.field("full screen", "monitor"));
    CHECK_EQ(run.field("windowed", "window"), run.field("before full screen", "window"));
    CHECK_EQ(run.field("windowed", "zoomed"), std::string("1"));
    CHECK_EQ(run.field("windowed", "caption"), std::string("1"));
    CHECK_EQ(run.field("windowed", "child"), run.field("windowed", "client"));
    CHECK(run.reply("setFullScreen").kind == MethodReply::Kind::success);
    CHECK(run.reply("SetFullScreen").kind == MethodReply::Kind::notImplemented);
    const MethodReply awake = run.reply("setKeepScreenOn");
    CHECK(awake.kind == MethodReply::Kind::success && awake.value.isNull());

    // Closed: the engine went with the window, the class with the window object.
    CHECK(run.find("closing"));
    CHECK(run.find("destroy"));
    CHECK_EQ(run.field("detach", "host_class_registered"), std::string("0"));
}

// At 120 DPI, with arguments: the program name is never passed, the others
// arrive as UTF-8 in order.
void runAt120DpiWithArguments() {
    const Run run = runPlayer(120, "script", L"\"\u00f1and\u00fa con blancos\" b");
    CHECK_EQ(run.exitCode, DWORD(0));
    CHECK_EQ(run.field("created", "window"), std::string("12,12,1600,900"));
    const Event* create = run.find("create");
    CHECK(create);
    CHECK_EQ(create->arguments.size(), size_t(2));
    CHECK_EQ(unhex(create->arguments[0]), std::string("\xc3\xb1"
                                                      "and\xc3\xba con blancos"));
    CHECK_EQ(unhex(create->arguments[1]), std::string("b"));
}

// An engine without a view: exit code 1 and the window never shown.
void runWithoutView() {
    const Run run = runPlayer(96, "no-view");
    CHECK_EQ(run.exitCode, DWORD(1));
    CHECK(run.find("create"));
    CHECK(!run.find("set_next_frame_callback"));
    CHECK(!run.find("shown"));
    CHECK_EQ(run.field("destroy", "visible"), std::string("0"));
}

// A copy of the program without data\app.so beside it, started from the
// folder that has one: the library in the current folder is never loaded.
void runWithoutLibraryBesideIt() {
    const std::wstring alone = workFolder + L"\\alone";
    CreateDirectoryW(alone.c_str(), nullptr);
    const std::wstring copy = alone + L"\\vindrel_player.exe";
    CHECK(CopyFileW(playerPath.c_str(), copy.c_str(), FALSE));
    const std::wstring playerFolder = playerPath.substr(0, playerPath.find_last_of(L'\\'));
    const Run run = runPlayer(96, "script", {}, copy, playerFolder);
    CHECK_EQ(run.exitCode, DWORD(1));
    CHECK(run.events.empty());
}

// The resources as the file holds them.
HMODULE resources() {
    static HMODULE module = LoadLibraryExW(
        playerPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        check::fail("cannot open the program's resources", __FILE__, __LINE__);
    return module;
}

std::string resourceBytes(LPCWSTR type, LPCWSTR name) {
    HRSRC found = FindResourceW(resources(), name, type);
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(resources(), found);
    const auto* data = static_cast<const char*>(LockResource(loaded));
    return data ? std::string(data, SizeofResource(resources(), found)) : std::string();
}

void iconGroup() {
    const std::string group = resourceBytes(RT_GROUP_ICON, MAKEINTRESOURCEW(101));
    CHECK(group.size() >= 6);
    auto word = [&](size_t at) {
        return unsigned(std::uint8_t(group[at])) | unsigned(std::uint8_t(group[at + 1])) << 8;
    };
    CHECK_EQ(word(2), 1u); // icons
    CHECK_EQ(word(4), 7u);
    CHECK_EQ(group.size(), size_t(6 + 7 * 14));
    std::set<unsigned> sizes;
    for (size_t i = 0; i < 7; ++i) {
        const size_t at = 6 + i * 14;
        const unsigned width = std::uint8_t(group[at]) ? std::uint8_t(group[at]) : 256;
        CHECK_EQ(unsigned(std::uint8_t(group[at + 1]) ? std::uint8_t(group[at + 1]) : 256), width);
        CHECK_EQ(word(at + 6), 32u); // bits per pixel
        sizes.insert(width);
        const std::string image = resourceBytes(RT_ICON, MAKEINTRESOURCEW(word(at + 12)));
        const unsigned declared = word(at + 8) | word(at + 10) << 16;
        CHECK_EQ(image.size(), size_t(declared));
        // The 256 image is PNG, the others bitmaps of their own size.
        if (width == 256)
            CHECK_EQ(image.substr(1, 3), std::string("PNG"));
        else
            CHECK_EQ(unsigned(std::uint8_t(image[4])) | unsigned(std::uint8_t(image[5])) << 8,
                     width);
    }
    CHECK(sizes == (std::set<unsigned>{16, 24, 32, 48, 64, 128, 256}));
    CHECK(LoadIconW(resources(), MAKEINTRESOURCEW(101)) != nullptr);
}

void versionResource() {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(playerPath.c_str(), &handle);
    CHECK(size > 0);
    std::vector<std::uint8_t> block(size);
    CHECK(GetFileVersionInfoW(playerPath.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    CHECK(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    CHECK_EQ(fixed->dwFileVersionMS, DWORD(0x00010000));
    CHECK_EQ(fixed->dwFileVersionLS, DWORD(0x00010002));
    struct Row {
        const wchar_t* key;
        const char* value;
    };
    for (const Row& row :
         {Row{L"ProductName", "Vindrel Player"}, Row{L"FileDescription", "Vindrel Player"},
          Row{L"InternalName", "vindrel_player"}, Row{L"OriginalFilename", "vindrel_player.exe"},
          Row{L"FileVersion", "1.0.1+2"}, Row{L"ProductVersion", "1.0.1+2"}}) {
        wchar_t* text = nullptr;
        UINT chars = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + row.key;
        CHECK(VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &chars));
        CHECK_EQ(wideToUtf8(text), std::string(row.value));
    }
    wchar_t* company = nullptr;
    UINT chars = 0;
    CHECK(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\CompanyName",
                         reinterpret_cast<void**>(&company), &chars));
    CHECK(chars > 1);
}

void manifest() {
    int count = 0;
    EnumResourceNamesW(
        resources(), RT_MANIFEST,
        [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR counter) -> BOOL {
            ++*reinterpret_cast<int*>(counter);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&count));
    CHECK_EQ(count, 1);
    const std::string text = resourceBytes(RT_MANIFEST, MAKEINTRESOURCEW(1));
    for (const char* part : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<",
                             "supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\""})
        CHECK(text.find(part) != std::string::npos);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::printf("usage: tst_program PLAYER_EXE WORK_FOLDER\n");
        return 2;
    }
    playerPath = test::windowsPath(argv[1]);
    workFolder = test::windowsPath(argv[2]);
    CreateDirectoryW(workFolder.c_str(), nullptr);
    return check::runAll({
        {"iconGroup", iconGroup},
        {"versionResource", versionResource},
        {"manifest", manifest},
        {"runAt144Dpi", runAt144Dpi},
        {"runAt120DpiWithArguments", runAt120DpiWithArguments},
        {"runWithoutView", runWithoutView},
        {"runWithoutLibraryBesideIt", runWithoutLibraryBesideIt},
    });
}
