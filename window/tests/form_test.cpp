// Form1 against the layout it must have: every control's kind, box,
// caption, font and colour, the tab order and the stacking.
#include "form.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <map>
#include <string>

#include "expected_layout.h"
#include "fonts.h"
#include "layout.h"
#include "shown_form.h"

namespace {

using talvex::Form;

// The view need not end in NUL, so its length is passed explicitly.
QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// A linear search by qualified name. A name without its array index, such as "Label20", matches
// nothing and gives null.
const talvex::Control *findControl(const std::string &name) {
    for (const auto &control : talvex::controls()) {
        if (talvex::qualifiedName(control) == name) return &control;
    }
    return nullptr;
}

// The layout table's caption of a control by its qualified name.
QString captionOf(const char *name) {
    const talvex::Control *control = findControl(name);
    return control ? text(control->caption) : QString();
}

char kindLetter(talvex::Kind kind) {
    switch (kind) {
        case talvex::Kind::Label:
            return 'L';
        case talvex::Kind::CommandButton:
            return 'B';
        case talvex::Kind::PictureBox:
            return 'P';
        case talvex::Kind::Line:
            return 'N';
    }
    // Reached only for a value outside the four kinds. It can never equal an expected letter.
    return '?';
}

// The window at 96 dots per inch, where 15 twips make a pixel.
class FormAt96 : public ::testing::Test {
  protected:
    void SetUp() override {
        // Pixel boxes only equal twips / 15 at 96 dots per inch, so any other screen is skipped,
        // not failed.
        if (form_.logicalDpiX() != 96 || form_.logicalDpiY() != 96) {
            GTEST_SKIP() << "screen is not at 96 dots per inch";
        }
    }
    Form form_;
};

TEST(Layout, TableHoldsEveryControlAsExpected) {
    ASSERT_EQ(talvex::controls().size(), kExpected.size());
    QSet<QString> names;
    QSet<int> tabs;
    for (const auto &control : talvex::controls()) {
        names.insert(QString::fromStdString(talvex::qualifiedName(control)));
        if (control.tab >= 0) tabs.insert(control.tab);
    }
    EXPECT_EQ(names.size(), 52);
    EXPECT_EQ(tabs.size(), 46);  // 0 to 45, one to each control but the lines
    EXPECT_EQ(*std::min_element(tabs.begin(), tabs.end()), 0);
    EXPECT_EQ(*std::max_element(tabs.begin(), tabs.end()), 45);

    for (const Expected &e : kExpected) {
        SCOPED_TRACE(e.name);
        const talvex::Control *control = findControl(e.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(kindLetter(control->kind), e.kind);
        if (control->kind == talvex::Kind::Line) {
            const talvex::Segment &line = control->line;
            // For lines, x2 and y2 are compared with the w and h fields: Line2's 568 pixels must
            // be 8520 twips.
            EXPECT_EQ(line.x1, e.x * 15);
            EXPECT_EQ(line.y1, e.y * 15);
            EXPECT_EQ(line.x2, e.w * 15);
            EXPECT_EQ(line.y2, e.h * 15);
            EXPECT_TRUE(control->caption.empty());
        } else {
            const talvex::Box &box = control->box;
            EXPECT_EQ(box.left, e.x * 15);
            EXPECT_EQ(box.top, e.y * 15);
            EXPECT_EQ(box.width, e.w * 15);
            EXPECT_EQ(box.height, e.h * 15);
            // Among boxed controls, only the picture box has no caption.
            EXPECT_EQ(control->caption.empty(), e.kind == 'P');
        }
        EXPECT_EQ(control->tab, e.tab);
        EXPECT_EQ(control->stack, e.stack);
        // A control with no font size of its own counts as 0, matching the table's default-font
        // marker.
        EXPECT_EQ(control->fontPoints.value_or(0.0), e.points);
        EXPECT_EQ(control->colour == talvex::TextColour::Red, e.red);
    }
}

// Captions whose spaces and spelling are easy to lose.
TEST(Layout, CaptionsKeepEverySpace) {
    const std::pair<const char *, const char *> table[] = {
        {"Label1", "Total  %"},
        {"Command3", "Check System time "},
        {"Label35", "Control execution priority "},
        {"Label25", "Processor frequency counter per seccond"},
        {"Label9(0)", "qzHihgCounterStart"},
        {"Label16", "Second parameter is 0,1,2. Get value in bytes,KB or MB"},
    };
    for (const auto &[name, caption] : table) EXPECT_EQ(captionOf(name), caption) << name;
    // Only a fragment of Label34's long caption is checked, for its double space.
    EXPECT_TRUE(captionOf("Label34").contains(QStringLiteral(" You will  get all ")));
}

TEST_F(FormAt96, WindowSettings) {
    EXPECT_EQ(form_.windowTitle(), QStringLiteral("QZ TALVEX WIN32 DLL - demo"));
    EXPECT_EQ(form_.objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(form_.size(), QSize(732, 543));
    EXPECT_FALSE(form_.windowIcon().isNull());
    EXPECT_TRUE(form_.isWindow());
    // Sizable: no fixed size.
    EXPECT_EQ(form_.minimumSize(), QSize(0, 0));
    EXPECT_EQ(form_.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // Centred in the work area; along a side the work area is too short
    // for, at its start.
    const QRect work = form_.screen()->availableGeometry();
    const QRect frame = form_.frameGeometry();
    // The tolerance of 1 pixel absorbs the halving of an odd difference between frame and work
    // area.
    if (frame.width() <= work.width())
        EXPECT_LE(std::abs(frame.center().x() - work.center().x()), 1);
    else
        EXPECT_EQ(frame.left(), work.left());
    if (frame.height() <= work.height())
        EXPECT_LE(std::abs(frame.center().y() - work.center().y()), 1);
    else
        EXPECT_EQ(frame.top(), work.top());
}

TEST_F(FormAt96, EveryControlHasItsKindBoxCaptionFontAndColour) {
    const QFont dialog = talvex::dialogFont();
    for (const Expected &e : kExpected) {
        SCOPED_TRACE(e.name);
        QWidget *widget = form_.findChild<QWidget *>(QString::fromLatin1(e.name));
        ASSERT_NE(widget, nullptr);
        const QString caption = captionOf(e.name);
        switch (e.kind) {
            case 'N': {
                // Lines have no box, caption or font to check, so the loop continues past the
                // shared checks below.
                auto *line = qobject_cast<talvex::LineControl *>(widget);
                ASSERT_NE(line, nullptr);
                EXPECT_EQ(line->from(), QPoint(e.x, e.y));
                EXPECT_EQ(line->to(), QPoint(e.w, e.h));
                EXPECT_EQ(line->focusPolicy(), Qt::NoFocus);
                EXPECT_TRUE(line->testAttribute(Qt::WA_TransparentForMouseEvents));
                continue;
            }
            case 'L': {
                auto *label = qobject_cast<talvex::CaptionLabel *>(widget);
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->caption(), caption);
                EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
                // Red labels must be pure red. The rest use the palette's button text colour.
                EXPECT_EQ(label->textColour(),
                          e.red ? QColor(255, 0, 0) : label->palette().color(QPalette::ButtonText));
                break;
            }
            case 'B': {
                auto *button = qobject_cast<QPushButton *>(widget);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->text(), caption);
                // Buttons take Tab focus but are never default. Enter therefore presses only the
                // focused button, and the window has no button that catches Enter.
                EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0);
                EXPECT_FALSE(button->isDefault());
                EXPECT_FALSE(button->autoDefault());
                break;
            }
            case 'P': {
                auto *box = qobject_cast<talvex::PictureBox *>(widget);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->frameShadow(), QFrame::Sunken);
                // The picture is 100 by 100 inside a 105 by 105 box, leaving room for the sunken
                // frame.
                EXPECT_EQ(box->picture().size(), QSize(100, 100));
                break;
            }
        }
        EXPECT_EQ(widget->geometry(), QRect(e.x, e.y, e.w, e.h));
        // QFontInfo reports the font actually matched, so a missing Liberation Sans fails here,
        // not just a wrong request.
        const QFontInfo used(widget->font());
        EXPECT_EQ(used.family(), QStringLiteral("Liberation Sans"));
        EXPECT_FALSE(used.italic());
        EXPECT_FALSE(widget->font().underline());
        EXPECT_FALSE(widget->font().strikeOut());
        // Bold captions must equal the font built from their point size. Every other control uses
        // the dialog font, unbolded.
        if (e.points > 0) {
            EXPECT_EQ(widget->font().pointSizeF(), e.points);
            EXPECT_EQ(widget->font(), talvex::qtFont(talvex::captionFont(e.points)));
            EXPECT_EQ(widget->font().weight(), QFont::Bold);
            EXPECT_TRUE(used.bold());
        } else {
            EXPECT_EQ(widget->font(), dialog);
            EXPECT_FALSE(used.bold());
        }
    }
}

TEST_F(FormAt96, ControlsAreFoundByName) {
    EXPECT_EQ(form_.label("Label16")->caption(),
              QStringLiteral("Second parameter is 0,1,2. Get value in bytes,KB or MB"));
    EXPECT_EQ(form_.label("Label20", 3)->caption(), QStringLiteral("qzProcSpeed"));
    EXPECT_EQ(form_.button("Command5")->text(), QStringLiteral("Get CPU information"));
    EXPECT_NE(form_.picture("Picture1"), nullptr);
    EXPECT_NE(form_.line("Line6"), nullptr);
    // Lookups return null for a missing array index, a control of another kind, or a name no
    // control bears.
    EXPECT_EQ(form_.label("Label20"), nullptr);    // an array needs its index
    EXPECT_EQ(form_.label("Command1"), nullptr);   // not a label
    EXPECT_EQ(form_.button("Command4"), nullptr);  // no button bears 4
}

TEST_F(FormAt96, StackingFollowsTheTable) {
    // Children are painted in order: the last one lies in front.
    std::map<QString, int> stackOf;
    for (const Expected &e : kExpected) stackOf[QString::fromLatin1(e.name)] = e.stack;
    std::vector<int> stacks;
    // Non-widget children and unnamed widgets are skipped, so only the 52 table controls are
    // counted.
    for (QObject *child : form_.children()) {
        auto it = stackOf.find(child->objectName());
        if (child->isWidgetType() && it != stackOf.end()) stacks.push_back(it->second);
    }
    ASSERT_EQ(stacks.size(), 52u);
    // The first child, at the back, must have stack 52, and the last, in front, must have stack 1.
    for (size_t i = 0; i < stacks.size(); ++i)
        EXPECT_EQ(stacks[i], int(52 - i)) << "position " << i;
}

TEST_F(FormAt96, TabVisitsTheFiveInOrderAndReturns) {
    ASSERT_NO_FATAL_FAILURE(showAndActivate(form_));
    // Command1 has tab index 0, so it holds focus once the window is active.
    ASSERT_EQ(QApplication::focusWidget(), form_.button("Command1"));
    QStringList visited;
    // Labels and lines take no focus, so Tab visits only the five with focus, in tab index order:
    // Command1 0, Command5 14, Command2 30, Command3 35, Picture1 39, then back to Command1.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited, (QStringList{"Command5", "Command2", "Command3", "Picture1", "Command1"}));
}

// The arrow keys walk the same order as Tab, as on the Win32 front end:
// Right and Down forward, Left and Up back, from any of the five.
TEST_F(FormAt96, ArrowKeysMoveTheFocusInTabOrder) {
    ASSERT_NO_FATAL_FAILURE(showAndActivate(form_));
    ASSERT_EQ(QApplication::focusWidget(), form_.button("Command1"));
    const struct {
        Qt::Key key;
        const char *to;
    } steps[] = {
        {Qt::Key_Right, "Command5"}, {Qt::Key_Down, "Command2"},  {Qt::Key_Down, "Command3"},
        {Qt::Key_Right, "Picture1"}, {Qt::Key_Right, "Command1"}, {Qt::Key_Left, "Picture1"},
        {Qt::Key_Up, "Command3"},    {Qt::Key_Left, "Command2"},
    };
    for (const auto &step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), step.to);
    }
}

// Where the font's ink of a caption reaches in its label: every caption
// of the layout should fit its box wrapped, with nothing cut off.
TEST_F(FormAt96, EveryCaptionFitsItsBox) {
    QStringList tooBig;
    for (auto *label : form_.findChildren<talvex::CaptionLabel *>()) {
        const QFontMetrics metrics(label->font());
        const QStringList lines = label->wrappedLines();
        int right = 0;
        int bottom = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QString line = lines[i];
            while (line.endsWith(u' ')) line.chop(1);  // trailing spaces show nothing
            if (line.isEmpty()) continue;
            right = std::max(right, metrics.horizontalAdvance(line));
            const QRect ink = metrics.tightBoundingRect(line);
            // A line's ink bottom is its top, i * lineSpacing, plus the ascent to the baseline,
            // plus how far the ink reaches below the baseline, plus one to turn that last row into
            // a height.
            bottom = std::max(bottom,
                              int(i) * metrics.lineSpacing() + metrics.ascent() + ink.bottom() + 1);
        }
        // The width and height are checked separately, and a label fails on either one.
        if (right > label->width() || bottom > label->height()) {
            tooBig << QStringLiteral("%1 needs %2x%3 in %4x%5")
                          .arg(label->objectName())
                          .arg(right)
                          .arg(bottom)
                          .arg(label->width())
                          .arg(label->height());
        }
    }
    for (auto *button : form_.findChildren<QPushButton *>()) {
        const QFontMetrics metrics(button->font());
        // A button's text needs 2 pixels spare on each side, and its height must hold one line of
        // its font.
        if (metrics.horizontalAdvance(button->text()) > button->width() - 4 ||
            metrics.height() > button->height()) {
            tooBig << button->objectName();
        }
    }
    EXPECT_TRUE(tooBig.isEmpty()) << tooBig.join(u'\n').toStdString();
}

TEST(Application, NameAndVersionFromTheVersionRecord) {
    // Both values come from the version record, as applied to the application.
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("talvexview"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.0"));
}

}  // namespace
