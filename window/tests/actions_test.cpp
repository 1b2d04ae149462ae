// The five actions against the scripted stand-in: what each calls, in what
// order and with what arguments, and the captions it builds.
#include <QFileInfo>
#include <QTest>
#include <functional>
#include <map>
#include <set>

#include "standin_fixture.h"

namespace {

// Starts an action the way a user does: a button's click, or a mouse click
// on Label16.
void press(talvex::Form &form, const char *control) {
    // Names that are no button fall through to the label lookup. Label16 starts its action on a
    // mouse click, which a click() call cannot give.
    if (QPushButton *button = form.button(control)) {
        button->click();
    } else {
        QTest::mouseClick(form.label(control), Qt::LeftButton);
    }
}

// Takes the bytes of a view with an explicit length, so embedded NULs survive:
// {"GenuineIntel\0X\0", 15} gives all 15 bytes, not the 12 before the first zero.
std::vector<unsigned char> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace

// Loading is lazy. Nothing is loaded before the first press. Command3 loads the library and binds
// only its three time functions. The others stay unbound until an action that needs them runs;
// here Label16 binds qzProcSpeed.
TEST_F(StandinActions, LoadsAtFirstCallAndBindsEachFunctionWhenFirstCalled) {
    EXPECT_FALSE(library->isLoaded());
    press(*form, "Command3");
    ASSERT_TRUE(library->isLoaded());
    // Canonical paths are compared, so a relative or symlinked library path given at build time
    // still matches the file actually opened.
    EXPECT_EQ(QFileInfo(library->fileName()).canonicalFilePath(),
              QFileInfo(QString::fromUtf8(QZ_STANDIN_FILE)).canonicalFilePath());
    using F = talvex::LibraryFunction;
    const talvex::Actions &bound = actions->actions();
    for (F f : {F::qzGetIdleTime, F::qzGetKernelTime, F::qzGetUserTime})
        EXPECT_TRUE(bound.isBound(f));
    for (F f : {F::qzGetMemorySize, F::qzProcSpeed, F::qzFrequencyCounter, F::qzProcessorName})
        EXPECT_FALSE(bound.isBound(f)) << talvex::exportName(f);
    press(*form, "Label16");
    EXPECT_TRUE(bound.isBound(F::qzProcSpeed));
}

TEST_F(StandinActions, EachActionCallsItsFunctionsInOrder) {
    using Calls = std::vector<Call>;
    // Each row holds a control and the exact ordered (function, argument) calls the scripted
    // library records for one press. Command1 asks qzGetMemorySize for rows 1 to 7, one per
    // caption Label1 to Label7, as the caption table below confirms (memory[1] feeds Label1).
    const std::vector<std::pair<const char *, Calls>> table = {
        {"Command1",
         {{"qzGetMemorySize", 1},
          {"qzGetMemorySize", 2},
          {"qzGetMemorySize", 3},
          {"qzGetMemorySize", 4},
          {"qzGetMemorySize", 5},
          {"qzGetMemorySize", 6},
          {"qzGetMemorySize", 7}}},
        {"Command2",
         {{"qzFrequencyCounter", 0}, {"qzHighCounterStart", 0}, {"qzHighCounterEnd", 0}}},
        {"Command3", {{"qzGetIdleTime", 1}, {"qzGetKernelTime", 1}, {"qzGetUserTime", 1}}},
        {"Command5",
         {{"qzProcessorName", 0},
          {"qzProcessorVendor", 0},
          {"qzProcessorIdentifier", 0},
          {"qzProcSpeed", 0},
          {"qzFrequencyCounter", 0}}},
        {"Label16", {{"qzProcSpeed", 0}}},
    };
    // The frequency stays at 1000 for every row, so Command2 is checked with a usable tick rate.
    script().frequency = 1000;
    for (const auto &[control, expected] : table) {
        // Cleared before each press, so each row sees only the calls of its own control.
        calls().clear();
        press(*form, control);
        EXPECT_EQ(calls(), expected) << control;
    }
    // Other controls run nothing.
    calls().clear();
    // Labels other than Label16, and the picture box, must record no call when clicked.
    for (const char *label : {"Label1", "Label12", "Label14", "Label34"})
        QTest::mouseClick(form->label(label), Qt::LeftButton);
    QTest::mouseClick(form->picture("Picture1"), Qt::LeftButton);
    EXPECT_TRUE(calls().empty());
}

TEST_F(StandinActions, CaptionsFromTheLibrarysAnswers) {
    // One case: a name for the failure message, a function that fills the script's answers, the
    // control to press, the label to read, and the caption expected there.
    struct Row {
        const char *name;
        std::function<void(QzStandinScript &)> answers;
        const char *control;
        const char *label;
        QString caption;
    };
    // A number of zero or more is shown after a space, and a negative one in that space's place:
    // 45 gives "Memory %   : 45", while -128 gives "Memory Virt:-128".
    const std::vector<Row> table = {
        {"memory load", [](auto &s) { s.memory[1] = 45; }, "Command1", "Label1", "Memory %   : 45"},
        {"physical", [](auto &s) { s.memory[2] = 16318004; }, "Command1", "Label2",
         "Memory Ph  : 16318004"},
        {"zero", [](auto &) {}, "Command1", "Label3", "Memory AvPh: 0"},
        {"negative", [](auto &s) { s.memory[4] = -128; }, "Command1", "Label4", "Memory Virt:-128"},
        {"lowest", [](auto &s) { s.memory[5] = INT32_MIN; }, "Command1", "Label5",
         "Memory AvVr:-2147483648"},
        {"highest", [](auto &s) { s.memory[6] = INT32_MAX; }, "Command1", "Label6",
         "Memory Page: 2147483647"},
        {"last row", [](auto &s) { s.memory[7] = 7; }, "Command1", "Label7", "Memory AvPg: 7"},
        {"vendor and stray byte",
         [](auto &s) {
             // Zero bytes are skipped, not treated as the end. "GenuineIntel", NUL, "X", NUL reads
             // as "GenuineIntelX".
             setString(s.vendor, bytesOf({"GenuineIntel\0X\0", 15}));
         },
         "Command5", "Label22", "Vendor:GenuineIntelX"},
        {"zero skipped",
         [](auto &s) {
             // The bytes 65, 0, 66 give "AB": the zero in the middle drops out.
             setString(s.name, {65, 0, 66});
         },
         "Command5", "Label23", "Name:AB"},
        {"nothing written", [](auto &) {}, "Command5", "Label21", "Identifier:"},
        {"western code page",
         [](auto &s) {
             // Bytes above 127 are pinned by the expected caption to the characters shown there,
             // rather than being read as UTF-8.
             setString(s.identifier, {0x80, 0xE9, 0x9F, 0});
         },
         "Command5", "Label21", QString::fromUtf8("Identifier:\u20AC\u00E9\u0178")},
        {"257 bytes, 255 read",
         [](auto &s) { setString(s.name, std::vector<unsigned char>(257, 'A')); }, "Command5",
         "Label23", "Name:" + QString(255, u'A')},
        {"speed", [](auto &s) { s.speed = 2394; }, "Command5", "Label11", "Speed in MHZ: 2394"},
        {"speed into Label16", [](auto &s) { s.speed = 2394; }, "Label16", "Label16", " 2394"},
        {"missing speed", [](auto &s) { s.speed = 260; }, "Label16", "Label16", " 260"},
        {"frequency", [](auto &s) { s.frequency = 1000000000; }, "Command5", "Label25",
         "Tick counter per one seccond: 1000000000"},
        {"idle", [](auto &s) { s.idle = 5; }, "Command3", "Label28", "Idle: 5"},
        {"kernel", [](auto &s) { s.kernel = -3; }, "Command3", "Label29", "Kernel:-3"},
        {"user", [](auto &s) { s.user = 0; }, "Command3", "Label30", "User: 0"},
        {"repaint time",
         [](auto &s) {
             // 25 ticks at 1000 ticks a second gives the caption 0.025 seconds.
             s.frequency = 1000;
             s.end = 25;
         },
         "Command2", "Label12", "Time to refresh form is: 0.025 seconds"},
        {"wrapped ticks",
         [](auto &s) {
             // The negative tick difference is divided as it stands. -1789773 / 3579545 is about
             // -0.50000014, and it is shown rounded as -0.5, with no correction for the counter
             // wrapping.
             s.frequency = 3579545;
             s.end = -1789773;
         },
         "Command2", "Label12", "Time to refresh form is:-0.5 seconds"},
        {"no frequency", [](auto &s) { s.end = 25; }, "Command2", "Label12",
         "Time to refresh form is: unavailable"},
    };
    for (const Row &row : table) {
        // Reset for every row so that one row's answers never leak into the next. Fields left
        // unset read as zero or empty: the "zero" row gives 0, and "nothing written" gives an
        // empty identifier.
        script() = QzStandinScript{};
        row.answers(script());
        press(*form, row.control);
        EXPECT_EQ(caption(row.label), row.caption) << row.name;
    }
}

TEST_F(StandinActions, ProcessorCaptionsDependOnlyOnThisPressesBytes) {
    // Each press builds the processor captions only from that press's bytes. A second press with
    // the same answers must give identical text, with nothing appended.
    setString(script().name, bytesOf({"Long processor name\0", 20}));
    setString(script().vendor, bytesOf({"AuthenticAMD\0Q\0", 15}));
    press(*form, "Command5");
    const QString name = caption("Label23");
    const QString vendor = caption("Label22");
    press(*form, "Command5");
    EXPECT_EQ(caption("Label23"), name);
    EXPECT_EQ(caption("Label22"), vendor);
    // A shorter value on the next press leaves nothing of the longer one.
    setString(script().name, bytesOf({"XY\0", 3}));
    // After a longer name, the 2-byte "XY" must not carry a tail of "Long processor name". The
    // unchanged vendor stays as before.
    press(*form, "Command5");
    EXPECT_EQ(caption("Label23"), "Name:XY");
    EXPECT_EQ(caption("Label22"), "Vendor:AuthenticAMDQ");
}

TEST_F(StandinActions, NoFrequencyLeavesTheWindowWorking) {
    // With the frequency left at zero, the caption says unavailable. Later actions still run and
    // the window stays open.
    press(*form, "Command2");
    EXPECT_EQ(caption("Label12"), "Time to refresh form is: unavailable");
    script().memory[1] = 45;
    press(*form, "Command1");
    EXPECT_EQ(caption("Label1"), "Memory %   : 45");
    EXPECT_TRUE(form->isVisible());
}

// Enter on a focused button presses it, as Space does; Enter on the
// picture box does nothing.
TEST_F(StandinActions, EnterPressesTheFocusedButton) {
    script().memory[1] = 45;
    form->button("Command1")->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // The caption is reset before each key, so the check sees only what this key's press
        // wrote.
        form->label("Label1")->setCaption("Total  %");
        QTest::keyClick(form->button("Command1"), key);
        EXPECT_EQ(caption("Label1"), "Memory %   : 45") << key;
    }
    form->label("Label1")->setCaption("Total  %");
    // Return on the picture box must run nothing, so the reset caption survives.
    QTest::keyClick(form->picture("Picture1"), Qt::Key_Return);
    EXPECT_EQ(caption("Label1"), "Total  %");
}

// Counts the paint events of every control between the counter's start and
// its end.
class PaintWatch : public QObject {
  public:
    // Every object that received a paint event since the set was last cleared.
    std::set<QObject *> painted;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) painted.insert(watched);
        // Returning false lets each paint event still reach its control.
        return false;
    }
};

TEST_F(StandinActions, RepaintDrawsEveryControlBetweenStartAndEnd) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // These are static so that the capture-free callback below can reach them.
    static PaintWatch watch;
    static std::size_t atEnd;
    // Only direct children are watched. The count at the end is compared with their number plus
    // the form.
    const auto children = form->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) child->installEventFilter(&watch);
    form->installEventFilter(&watch);
    script().frequency = 1000;
    script().onCall = [](const char *function, std::int32_t) {
        // Paints before the start call are dropped, so the size taken at the end call counts only
        // what the repaint drew between the two counter reads.
        if (std::strcmp(function, "qzHighCounterStart") == 0) watch.painted.clear();
        if (std::strcmp(function, "qzHighCounterEnd") == 0) atEnd = watch.painted.size();
    };
    press(*form, "Command2");
    EXPECT_EQ(atEnd, std::size_t(children.size()) + 1);  // every control and the form
}
