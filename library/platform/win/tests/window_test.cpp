// talvexview.exe as a user meets it under Windows (wine64 here): started
// from its directory, found by its caption, every control read back from
// the system (class, text, box, stacking, fonts), Tab walked with the
// keyboard, the four buttons pressed and Label16 clicked with the mouse,
// and the captions compared with what the library itself answers. Without
// the library beside it, the first click brings up the error report and the
// program ends with a non-zero status.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bound_library.h"
#include "control_ids.h"
#include "expected_layout.h"
#include "fonts_data.h"
#include "gdi_font.h"
#include "layout.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Bounds on waiting for the other process, never a measure of speed.
constexpr auto kPatience = 60s;

fs::path ownDirectory() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

bool waitFor(const std::function<bool()> &done) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string narrow(const std::wstring &text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

std::wstring textOf(HWND window) {
    wchar_t text[2048];
    const int length = GetWindowTextW(window, text, 2048);
    return {text, std::size_t(std::max(length, 0))};
}

std::wstring classOf(HWND window) {
    wchar_t name[256];
    const int length = GetClassNameW(window, name, 256);
    return {name, std::size_t(std::max(length, 0))};
}

std::wstring wide(std::string_view text) {
    return {text.begin(), text.end()};
}

// The program, started with a directory of our choosing as its current one.
class Program {
  public:
    Program(const fs::path &exe, const fs::path &currentDirectory) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring command = L"\"" + exe.wstring() + L"\"";
        if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            currentDirectory.c_str(), &startup, &process_))
            return;
        WaitForInputIdle(process_.hProcess, 30000);
        waitFor([this] {
            window_ = FindWindowW(nullptr, L"QZ TALVEX WIN32 DLL - demo");
            return window_ && IsWindowVisible(window_);
        });
    }
    ~Program() {
        if (!process_.hProcess) return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.hProcess, 99);
            WaitForSingleObject(process_.hProcess, 10000);
        }
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    HWND window() const { return window_; }
    DWORD threadId() const { return process_.dwThreadId; }
    DWORD processId() const { return process_.dwProcessId; }

    // The exit status once it has ended, or nothing within the bound.
    std::optional<DWORD> exitCode() const {
        if (WaitForSingleObject(process_.hProcess, DWORD(kPatience / 1ms)) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

  private:
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
};

// The bytes of resource 1 of a type in a program file, read as data; empty
// where it has none.
std::string resourceOf(const fs::path &program, WORD type) {
    HMODULE file = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!file) return {};
    std::string bytes;
    if (HRSRC found = FindResourceW(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(type))) {
        if (const void *data = LockResource(LoadResource(file, found)))
            bytes.assign(static_cast<const char *>(data), SizeofResource(file, found));
    }
    FreeLibrary(file);
    return bytes;
}

// A file's version record; empty where it has none.
std::vector<BYTE> versionRecordOf(const fs::path &file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<BYTE> record(size);
    if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, record.data())) return {};
    return record;
}

// The record's fixed part: the numeric versions and the file's type.
const VS_FIXEDFILEINFO *fixedVersionOf(const std::vector<BYTE> &record) {
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (record.empty() ||
        !VerQueryValueW(record.data(), L"\\", reinterpret_cast<void **>(&fixed), &length))
        return nullptr;
    return fixed;
}

// The layout's control of a qualified name ("Label20(3)"), or nullptr.
const talvex::Control *controlNamed(std::string_view qualified) {
    for (const talvex::Control &control : talvex::controls())
        if (talvex::qualifiedName(control) == qualified) return &control;
    return nullptr;
}

HWND child(HWND form, std::string_view name, int index = -1) {
    const talvex::Control *control = talvex::findControl(name, index);
    return control ? GetDlgItem(form, talvex::controlId(*control)) : nullptr;
}

HWND focusOf(const Program &program) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(program.threadId(), &info) ? info.hwndFocus : nullptr;
}

void bringToFront(HWND form) {
    waitFor([form] { return IsWindowVisible(form) != FALSE; });
    SetForegroundWindow(form);
    waitFor([form] { return GetForegroundWindow() == form; });
}

// A real left click in the middle of a control, through the system's input.
void click(HWND control) {
    RECT box;
    GetWindowRect(control, &box);
    const POINT at{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    SetCursorPos(at.x, at.y);
    // The display server moves the pointer: the press waits until it is there,
    // or a busy machine has it land where the pointer was.
    waitFor([at] {
        POINT now{};
        return GetCursorPos(&now) && now.x == at.x && now.y == at.y;
    });
    INPUT input[2]{};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof(INPUT));
}

void pressKey(WORD key) {
    INPUT input[2]{};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(program_.window(), nullptr) << "no window titled \"QZ TALVEX WIN32 DLL - demo\"";
        form_ = program_.window();
    }
    void TearDown() override {
        // The close box's message: the program ends with status 0.
        PostMessageW(form_, WM_CLOSE, 0, 0);
        EXPECT_EQ(program_.exitCode(), DWORD(0));
    }

    Program program_{ownDirectory() / "talvexview.exe", ownDirectory()};
    HWND form_ = nullptr;
};

// The system's dots per inch, as the program reads them.
int systemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// Pixels at 96 dots per inch scaled to the system's: twips are 1/1440 inch.
int scaled(int pixels96, double scale) {
    return int(std::lround(pixels96 * scale));
}

// The client area and every control's box at scale times the pixels of 96
// dots per inch.
void expectBoxes(HWND form, double scale) {
    RECT client;
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, scaled(732, scale));
    EXPECT_EQ(client.bottom, scaled(543, scale));
    for (const Expected &e : kExpected) {
        SCOPED_TRACE(e.name);
        const talvex::Control *control = controlNamed(e.name);
        ASSERT_NE(control, nullptr);
        HWND c = GetDlgItem(form, talvex::controlId(*control));
        ASSERT_NE(c, nullptr);
        RECT box;
        GetWindowRect(c, &box);
        MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT *>(&box), 2);
        EXPECT_EQ(box.left, scaled(e.x, scale));
        EXPECT_EQ(box.top, scaled(e.y, scale));
        if (e.kind == 'N') {  // a line: its end points, one pixel wide
            EXPECT_EQ(box.right - 1, scaled(e.w, scale));
            EXPECT_EQ(box.bottom - 1, scaled(e.h, scale));
        } else {
            EXPECT_EQ(box.right - box.left, scaled(e.w, scale));
            EXPECT_EQ(box.bottom - box.top, scaled(e.h, scale));
        }
    }
}

TEST_F(Window, EveryControlAsTheLayoutGivesIt) {
    if (systemDpi() != 96) GTEST_SKIP() << "the system is at " << systemDpi() << " dpi, not 96";
    expectBoxes(form_, 1.0);
    const LONG style = GetWindowLongW(form_, GWL_STYLE);
    for (LONG bit : {WS_CAPTION, WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_THICKFRAME})
        EXPECT_EQ(style & bit, bit);
    RECT frame, work;
    GetWindowRect(form_, &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 1);

    std::vector<int> stacks;  // front to back, as the system keeps them
    for (HWND c = GetWindow(form_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const std::size_t row = std::size_t(GetDlgCtrlID(c) - talvex::kFirstControlId);
        if (row < talvex::controls().size()) stacks.push_back(talvex::controls()[row].stack);
    }
    std::vector<int> frontToBack(52);
    for (int i = 0; i < 52; ++i) frontToBack[std::size_t(i)] = i + 1;
    EXPECT_EQ(stacks, frontToBack);

    for (const Expected &e : kExpected) {
        SCOPED_TRACE(e.name);
        const std::string_view qualified = e.name;
        const talvex::Control *control = controlNamed(qualified);
        ASSERT_NE(control, nullptr);
        HWND c = GetDlgItem(form_, talvex::controlId(*control));
        const LONG childStyle = GetWindowLongW(c, GWL_STYLE);
        const wchar_t *kind = e.kind == 'L'   ? L"Static"
                              : e.kind == 'B' ? L"Button"
                              : e.kind == 'P' ? L"TalvexPicture"
                                              : L"TalvexLine";
        EXPECT_EQ(lstrcmpiW(classOf(c).c_str(), kind), 0) << narrow(classOf(c));
        if (e.kind == 'N') continue;
        EXPECT_EQ(textOf(c), wide(control->caption));
        EXPECT_EQ((childStyle & WS_TABSTOP) != 0, e.kind == 'B' || e.kind == 'P');
        if (e.kind == 'L') {
            EXPECT_EQ(childStyle & SS_TYPEMASK, SS_LEFT);
            EXPECT_EQ((childStyle & SS_NOTIFY) != 0, qualified == "Label16");
        }
        if (e.kind == 'P') {
            EXPECT_NE(GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
        }
        if (e.kind == 'B') {
            EXPECT_EQ(childStyle & BS_TYPEMASK, BS_PUSHBUTTON);
        }
    }
}

// On a screen of 144 dots per inch (the wine prefix's LogPixels set so):
// the form is one and a half times its pixels at 96, 1098 x 815.
TEST_F(Window, At144DpiEveryBoxIsOneAndAHalfTimesItsSizeAt96) {
    if (systemDpi() != 144) GTEST_SKIP() << "the system is at " << systemDpi() << " dpi, not 144";
    expectBoxes(form_, 1.5);
}

// A caption once it is no longer the one before the click.
std::wstring changedText(HWND label, const std::wstring &before) {
    std::wstring now;
    waitFor([&] {
        now = textOf(label);
        return now != before;
    });
    return now;
}

// The face the window asks for is the one the system uses, and every
// caption of the layout, wrapped as a STATIC control wraps it, shows whole
// in its box in its font.
TEST(Fonts, TheFaceIsThereAndEveryCaptionFits) {
    HDC screen = GetDC(nullptr);
    for (const talvex::Control &control : talvex::controls()) {
        if (control.kind != talvex::Kind::Label) continue;
        SCOPED_TRACE(talvex::qualifiedName(control));
        HFONT font = talvex::makeFont(talvex::fontOf(control), 96);
        HGDIOBJ previous = SelectObject(screen, font);
        wchar_t face[LF_FACESIZE] = {};
        GetTextFaceW(screen, LF_FACESIZE, face);
        EXPECT_TRUE(std::wstring(face) == talvex::kFontFace ||
                    std::wstring(face) == talvex::kFontTwin)
            << "the face was substituted by " << narrow(face);
        const int width = control.box.width / 15, height = control.box.height / 15;
        RECT needed{0, 0, width, 0};
        const std::wstring caption = wide(control.caption);
        DrawTextW(screen, caption.c_str(), int(caption.size()), &needed,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        TEXTMETRICW metrics{};
        GetTextMetricsW(screen, &metrics);
        // The ink: the last character's right bearing and the last line's
        // descent are blank in these captions (no descenders where it is
        // tight).
        ABC last{};
        GetCharABCWidthsW(screen, caption.back(), caption.back(), &last);
        const int lines = needed.bottom / metrics.tmHeight;
        EXPECT_LE(needed.right - std::max(0, last.abcC), width);
        // Label36 alone reaches past the client area, and is cut off there.
        const int visible = control.name == "Label36" ? 543 - control.box.top / 15 : height;
        EXPECT_LE((lines - 1) * metrics.tmHeight + metrics.tmAscent, visible)
            << lines << " lines of " << metrics.tmHeight;
        SelectObject(screen, previous);
        DeleteObject(font);
    }
    ReleaseDC(nullptr, screen);
}

// Pixels on the screen inside a control's box that are (or are not) of a
// colour.
int pixelsOf(HWND control, COLORREF colour, bool equal = true) {
    RECT box;
    GetWindowRect(control, &box);
    HDC screen = GetDC(nullptr);
    int count = 0;
    for (LONG y = box.top; y < box.bottom; ++y)
        for (LONG x = box.left; x < box.right; ++x)
            count += (GetPixel(screen, x, y) == colour) == equal;
    ReleaseDC(nullptr, screen);
    return count;
}

int redPixels(HWND control) {
    return pixelsOf(control, RGB(255, 0, 0));
}

TEST_F(Window, Label34AloneDrawsInRedAndPicture1ShowsTheLogo) {
    bringToFront(form_);
    RedrawWindow(form_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    EXPECT_TRUE(waitFor([&] { return redPixels(child(form_, "Label34")) > 0; }));
    for (const char *label : {"Label8", "Label10", "Label15"})
        EXPECT_EQ(redPixels(child(form_, label)), 0) << label;
    // The logo fills most of Picture1's 101 x 101 inside: far more than its
    // border of other colours than the button face.
    EXPECT_GT(pixelsOf(child(form_, "Picture1"), GetSysColor(COLOR_BTNFACE), false), 5000);
}

// Keys that move the focus, each with the control it must reach, from
// Command1; then a key that must press the focused Command1.
void walkThenPress(const Program &program, HWND form,
                   const std::vector<std::pair<WORD, const char *>> &steps, WORD press) {
    bringToFront(form);
    ASSERT_TRUE(waitFor([&] { return focusOf(program) == child(form, "Command1"); }));
    for (const auto &[key, name] : steps) {
        HWND before = focusOf(program);
        pressKey(key);
        ASSERT_TRUE(waitFor([&] { return focusOf(program) != before; })) << name;
        EXPECT_EQ(focusOf(program), child(form, name)) << name;
    }
    const std::wstring before = textOf(child(form, "Label1"));
    pressKey(press);
    EXPECT_NE(changedText(child(form, "Label1"), before).find(L"Memory %   :"), std::wstring::npos);
}

TEST_F(Window, TabVisitsTheFiveInOrderAndSpacePresses) {
    walkThenPress(program_, form_,
                  {{VK_TAB, "Command5"},
                   {VK_TAB, "Command2"},
                   {VK_TAB, "Command3"},
                   {VK_TAB, "Picture1"},
                   {VK_TAB, "Command1"}},
                  VK_SPACE);
}

// As in a dialog: the arrows walk the tab order, Enter presses the
// focused button.
TEST_F(Window, ArrowsWalkTheTabOrderAndEnterPresses) {
    walkThenPress(
        program_, form_,
        {{VK_RIGHT, "Command5"}, {VK_DOWN, "Command2"}, {VK_LEFT, "Command5"}, {VK_UP, "Command1"}},
        VK_RETURN);
}

// Pressed on Label16 and let go elsewhere: no click. The click on Command1
// that follows is handled after that release, so once its caption shows,
// Label16's release has been seen.
TEST_F(Window, Label16TakesAClickNotAPress) {
    bringToFront(form_);
    HWND label16 = child(form_, "Label16");
    const std::wstring explanation = textOf(label16);
    RECT box;
    GetWindowRect(label16, &box);
    SetCursorPos((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    // Pressed, and held once the label has taken the mouse; let go at the
    // screen's top-left corner.
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    SendInput(1, &input, sizeof(INPUT));
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(waitFor([&] {
        return GetGUIThreadInfo(program_.threadId(), &info) && info.hwndCapture == label16;
    })) << "the press did not reach Label16";
    SetCursorPos(0, 0);
    input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &input, sizeof(INPUT));
    const std::wstring memoryBefore = textOf(child(form_, "Label1"));
    click(child(form_, "Command1"));
    changedText(child(form_, "Label1"), memoryBefore);
    EXPECT_EQ(textOf(label16), explanation);
}

std::wstring number(std::int32_t value) {
    return (value < 0 ? L"" : L" ") + std::to_wstring(value);
}

// Bytes as this system's 8-bit code page reads them.
std::wstring fromCodePage(const std::string &bytes) {
    std::wstring text(bytes.size(), L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), text.data(),
                                           int(text.size()));
    text.resize(std::size_t(std::max(length, 0)));
    return text;
}

std::wstring processorText(const char *start, std::int32_t(QZ_CALL *reading)(unsigned char *)) {
    unsigned char scratch[257]{};
    reading(scratch);
    std::string bytes;
    for (int i = 0; i < 255; ++i)
        if (scratch[i]) bytes += char(scratch[i]);
    return wide(start) + fromCodePage(bytes);
}

TEST_F(Window, ButtonsAndLabel16ShowTheLibrarysAnswers) {
    bringToFront(form_);
    // Command1: the figures that do not move while the machine runs.
    const std::wstring memoryBefore = textOf(child(form_, "Label7"));
    click(child(form_, "Command1"));
    changedText(child(form_, "Label7"), memoryBefore);
    auto memory = QZ_BIND(qzGetMemorySize);
    EXPECT_EQ(textOf(child(form_, "Label2")), L"Memory Ph  :" + number(memory(2, 1)));
    EXPECT_EQ(textOf(child(form_, "Label4")), L"Memory Virt:" + number(memory(4, 1)));
    const std::wstring load = textOf(child(form_, "Label1"));
    ASSERT_EQ(load.substr(0, 13), L"Memory %   : ");
    EXPECT_LE(std::stoi(load.substr(13)), 100);
    for (const char *label : {"Label3", "Label5", "Label6", "Label7"})
        EXPECT_GE(std::stoll(textOf(child(form_, label)).substr(12)), 0) << label;

    // Command2: a time in seconds, measured by the counter the library keeps.
    click(child(form_, "Command2"));
    const std::wstring refresh = changedText(child(form_, "Label12"), L"How GDI is fast.");
    const std::wstring prefix = L"Time to refresh form is: ";
    ASSERT_EQ(refresh.substr(0, prefix.size()), prefix) << narrow(refresh);
    EXPECT_EQ(refresh.substr(refresh.size() - 8), L" seconds");
    EXPECT_GT(std::stod(refresh.substr(prefix.size())), 0.0) << narrow(refresh);

    // Command3: minutes that only grow, so the library's answers before and
    // after the click bound the window's.
    auto idle = QZ_BIND(qzGetIdleTime);
    auto kernel = QZ_BIND(qzGetKernelTime);
    auto user = QZ_BIND(qzGetUserTime);
    const std::int32_t idleBefore = idle(1), kernelBefore = kernel(1), userBefore = user(1);
    click(child(form_, "Command3"));
    changedText(child(form_, "Label30"), L"User time");
    const std::pair<const char *, std::pair<std::int32_t, std::int32_t>> times[] = {
        {"Label28", {idleBefore, idle(1)}},
        {"Label29", {kernelBefore, kernel(1)}},
        {"Label30", {userBefore, user(1)}},
    };
    for (const auto &[label, range] : times) {
        const std::wstring text = textOf(child(form_, label));
        const auto colon = text.find(L':');
        ASSERT_NE(colon, std::wstring::npos) << label;
        const long long shown = std::stoll(text.substr(colon + 1));
        EXPECT_GE(shown, range.first) << label;
        EXPECT_LE(shown, range.second) << label;
    }

    // Command5: the processor description, exactly as the library gives it.
    click(child(form_, "Command5"));
    changedText(child(form_, "Label25"), L"Processor frequency counter per seccond");
    EXPECT_EQ(textOf(child(form_, "Label23")), processorText("Name:", QZ_BIND(qzProcessorName)));
    EXPECT_EQ(textOf(child(form_, "Label22")),
              processorText("Vendor:", QZ_BIND(qzProcessorVendor)));
    EXPECT_EQ(textOf(child(form_, "Label21")),
              processorText("Identifier:", QZ_BIND(qzProcessorIdentifier)));
    const std::int32_t speed = QZ_BIND(qzProcSpeed)();
    EXPECT_EQ(textOf(child(form_, "Label11")), L"Speed in MHZ:" + number(speed));
    EXPECT_EQ(textOf(child(form_, "Label25")),
              L"Tick counter per one seccond:" + number(QZ_BIND(qzFrequencyCounter)()));

    // Label16: the speed into the label itself.
    HWND label16 = child(form_, "Label16");
    const std::wstring explanation = textOf(label16);
    click(label16);
    EXPECT_EQ(changedText(label16, explanation), number(speed));
}

// The program file's icon (three images) and version record, read as a
// user's file manager reads them.
TEST(ProgramFile, CarriesTheIconAndTheVersionRecord) {
    const fs::path exe = ownDirectory() / "talvexview.exe";
    // The icon group's directory: count, then 14-byte entries of width,
    // height, colour count, reserved, planes, bit count, size and id.
    const std::string group = resourceOf(exe, 14);  // RT_GROUP_ICON
    ASSERT_GE(group.size(), 6u) << "no icon group";
    const auto *directory = reinterpret_cast<const BYTE *>(group.data());
    const int count = directory[4] | directory[5] << 8;
    ASSERT_GE(group.size(), 6u + 14u * count);
    std::vector<std::tuple<int, int, int>> images;
    for (int i = 0; i < count; ++i) {
        const BYTE *entry = directory + 6 + 14 * i;
        images.emplace_back(entry[0], entry[1], entry[2]);
    }
    std::ranges::sort(images);
    EXPECT_EQ(images,
              (std::vector<std::tuple<int, int, int>>{{16, 16, 16}, {32, 32, 2}, {32, 32, 16}}));

    const std::vector<BYTE> record = versionRecordOf(exe);
    const VS_FIXEDFILEINFO *fixed = fixedVersionOf(record);
    ASSERT_NE(fixed, nullptr) << "no version record";
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    const std::pair<const wchar_t *, const wchar_t *> texts[] = {
        {L"FileVersion", L"1.00"}, {L"ProductVersion", L"1.00"}, {L"InternalName", L"talvexview"}};
    for (const auto &[key, value] : texts) {
        wchar_t *text = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
        ASSERT_TRUE(
            VerQueryValueW(record.data(), path.c_str(), reinterpret_cast<void **>(&text), &length))
            << narrow(key);
        EXPECT_EQ(std::wstring(text), value) << narrow(key);
    }
}

// The manifest in the program file: per-monitor DPI awareness (v2, with
// the older per-monitor form for Windows 8.1) and common controls 6.
TEST(ProgramFile, CarriesTheManifest) {
    const std::string manifest = resourceOf(ownDirectory() / "talvexview.exe", 24);  // RT_MANIFEST
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    for (const char *part :
         {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
          "PerMonitorV2, PerMonitor</dpiAwareness>",
          ">true/pm</dpiAware>", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

// The DLL's version record: 1.1.0.0, the library's own version (the
// program keeps 1.0.0.0).
TEST(LibraryFile, CarriesTheVersionRecord) {
    const std::vector<BYTE> record = versionRecordOf(ownDirectory() / "qztalvex.dll");
    const VS_FIXEDFILEINFO *fixed = fixedVersionOf(record);
    ASSERT_NE(fixed, nullptr) << "no version record";
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010001u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_DLL));
}

struct BoxSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK findMessageBox(HWND w, LPARAM data) {
    auto *s = reinterpret_cast<BoxSearch *>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner != s->process || classOf(w) != L"#32770" || !IsWindowVisible(w)) return TRUE;
    s->found = w;
    return FALSE;
}

// A visible message box (dialog class) of the process, or nullptr.
HWND messageBoxOf(DWORD processId) {
    BoxSearch search{processId, nullptr};
    EnumWindows(findMessageBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK appendText(HWND c, LPARAM data) {
    *reinterpret_cast<std::wstring *>(data) += textOf(c) + L"\n";
    return TRUE;
}

// Every text of a window's children, one after another.
std::wstring allText(HWND window) {
    std::wstring text;
    EnumChildWindows(window, appendText, reinterpret_cast<LPARAM>(&text));
    return text;
}

// The program alone in a directory, started from another that holds a
// qztalvex.dll: the loader must not take the current directory's copy.
TEST(WindowWithoutLibrary, FirstClickReportsTheLibraryAndEnds) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const fs::path base = fs::path(temp) / ("talvexview-" + std::to_string(GetCurrentProcessId()));
    const fs::path alone = base / "program", planted = base / "current";
    fs::create_directories(alone);
    fs::create_directories(planted);
    fs::copy_file(ownDirectory() / "talvexview.exe", alone / "talvexview.exe",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(ownDirectory() / "qztalvex.dll", planted / "qztalvex.dll",
                  fs::copy_options::overwrite_existing);
    {
        Program program(alone / "talvexview.exe", planted);
        ASSERT_NE(program.window(), nullptr);
        bringToFront(program.window());
        click(child(program.window(), "Command1"));
        HWND box = nullptr;
        ASSERT_TRUE(waitFor([&] { return (box = messageBoxOf(program.processId())) != nullptr; }))
            << "no error report";
        const std::wstring said = allText(box);
        EXPECT_NE(said.find(L"qztalvex.dll"), std::wstring::npos) << narrow(said);
        // The memory lines were not written: the action stopped at its first call.
        EXPECT_EQ(textOf(child(program.window(), "Label1")), L"Total  %");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(program.exitCode(), DWORD(1));
    }
    fs::remove_all(base);
}

// Under code page 1251 (wine run in a Russian locale) the processor's bytes
// from a stand-in library show as the Cyrillic text they mean there.
TEST(CodePage1251, ProcessorBytesShowAsTheSystemsCodePageReadsThem) {
    if (GetACP() != 1251) GTEST_SKIP() << "the system's code page is " << GetACP() << ", not 1251";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const fs::path base =
        fs::path(temp) / ("talvexview-cp1251-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(base);
    fs::copy_file(ownDirectory() / "talvexview.exe", base / "talvexview.exe",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(ownDirectory() / "code-page-standin" / "qztalvex.dll", base / "qztalvex.dll",
                  fs::copy_options::overwrite_existing);
    {
        Program program(base / "talvexview.exe", base);
        HWND form = program.window();
        ASSERT_NE(form, nullptr);
        bringToFront(form);
        click(child(form, "Command5"));
        changedText(child(form, "Label25"), L"Processor frequency counter per seccond");
        EXPECT_EQ(textOf(child(form, "Label23")),
                  L"Name:\u041f\u0440\u043e\u0446\u0435\u0441\u0441\u043e\u0440");
        EXPECT_EQ(textOf(child(form, "Label22")),
                  L"Vendor:\u041f\u043e\u0441\u0442\u0430\u0432\u0449\u0438\u043a");
        EXPECT_EQ(textOf(child(form, "Label21")),
                  L"Identifier:x86 \u0421\u0435\u043c\u0435\u0439\u0441\u0442\u0432\u043e 6");
        PostMessageW(form, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.exitCode(), DWORD(0));
    }
    fs::remove_all(base);
}

}  // namespace
