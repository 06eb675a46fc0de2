// The password keypad: digits, reset, OK against Password.dat, closing.
#include "AdminTestSupport.h"
#include "admin/CDlgPassword.h"
#include "common/BadInputs.h"
#include "common/TempDir.h"

#include "platform/log/Log.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

using admin::CDlgPassword;

namespace {

const QString kWrong = QStringLiteral("密码错误，请重新输入。");

int IdOfDigit(QChar digit)
{
    // Indexed by digit value, so '4' gives 1003 and '0' gives 1021. Only digits may be passed: for
    // other characters digitValue() is -1, which lies outside the array.
    static const int ids[10] = {1021, 1006, 1007, 1008, 1003, 1004, 1005, 1000, 1001, 1002};
    return ids[digit.digitValue()];
}

class PasswordTest : public ::testing::Test {
protected:
    // The dialog is shown without exec(), so the tests keep control and can click and check in
    // turn.
    PasswordTest() : m_root(m_dir.qpath()) { m_dlg.show(); }

    // Sends a real mouse click to the control with this id, so the button's own handling is tested
    // as well.
    void Press(int id) { QTest::mouseClick(m_dlg.Control(id), Qt::LeftButton); }
    void Type(const QString& digits)
    {
        for (QChar c : digits)
            Press(IdOfDigit(c));
    }
    void PressOK() { Press(1); }
    QLineEdit* Display() { return qobject_cast<QLineEdit*>(m_dlg.Control(1017)); }
    // Both conditions are needed: the result must be Accepted and the dialog must have closed. A
    // new dialog's result is Rejected, so an untouched one does not count as granted.
    bool Granted() const { return m_dlg.result() == QDialog::Accepted && !m_dlg.isVisible(); }

    // The order matters: the folder and the content root must exist before the dialog is built,
    // and the dialog is destroyed first.
    TempDir m_dir;
    ContentRootScope m_root;
    MessageBoxWatcher m_boxes;
    CDlgPassword m_dlg;
};

TEST_F(PasswordTest, DigitsShowMaskedInTemplateOrder)
{
    // Position i in this string belongs to ids[i], so 1000 shows "7" and 1021 shows "0".
    const QString order = QStringLiteral("7894561230");
    const int ids[10] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1021};
    for (int i = 0; i < 10; ++i) {
        auto* button = qobject_cast<QPushButton*>(m_dlg.Control(ids[i]));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), order.at(i));
        EXPECT_FALSE(button->accessibleName().isEmpty());
        // Each button is pressed once in this order, so the display must end up holding the same
        // string.
        Press(ids[i]);
    }
    EXPECT_EQ(Display()->text(), order);
    // Input comes from the keypad buttons; the field itself cannot be edited.
    EXPECT_TRUE(Display()->isReadOnly());
    EXPECT_NE(Display()->displayText(), order);  // masked
    EXPECT_EQ(m_dlg.windowTitle(), QStringLiteral("请输入密码"));
    // Enlarged for fingers: a good part of the screen, never past it.
    const QRect screen = m_dlg.screen()->availableGeometry();
    EXPECT_GE(m_dlg.width(), screen.width() * 0.35);
    EXPECT_LE(m_dlg.height(), screen.height());
}

TEST_F(PasswordTest, FourDigitsGrantOneMoreIsRefusedAndCleared)
{
    // The second line is there to show that it plays no part in the comparison.
    m_dir.write("Password.dat", "4711\nsecond line\n");
    // The input begins with the right password, so a comparison of only the first four digits
    // would wrongly accept it.
    Type(QStringLiteral("47115"));
    PressOK();
    EXPECT_FALSE(Granted());
    EXPECT_TRUE(m_dlg.isVisible());
    EXPECT_EQ(m_boxes.texts, QStringList{kWrong});
    EXPECT_EQ(m_boxes.titles.value(0), QCoreApplication::applicationName());
    // Without clearing, the next digits would be added to "47115" and the right password could not
    // be entered.
    EXPECT_TRUE(Display()->text().isEmpty());

    // Right after a refusal OK compares the empty input.
    PressOK();
    // The empty input does not equal "4711", so a second message appears.
    EXPECT_FALSE(Granted());
    EXPECT_EQ(m_boxes.texts.size(), 2);

    Type(QStringLiteral("4711"));
    PressOK();
    EXPECT_TRUE(Granted());
    EXPECT_EQ(m_boxes.texts.size(), 2);
}

// One password file and one input. The name becomes part of the test's name, so it must be unique
// and made of letters and digits.
struct FileCase {
    const char* name;
    std::string content;
    const char* typed;
    bool granted;
};

class PasswordFileTest : public PasswordTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(PasswordFileTest, FirstLineDecides)
{
    // The dialog is already open when the file is written, which works because the file is read
    // when OK is pressed.
    m_dir.write("Password.dat", GetParam().content);
    Type(QString::fromLatin1(GetParam().typed));
    PressOK();
    EXPECT_EQ(Granted(), GetParam().granted);
    // A refusal shows exactly one message and a grant shows none.
    EXPECT_EQ(m_boxes.texts.size(), GetParam().granted ? 0 : 1);
}

// The typed digits must equal the whole first line. A line end in either style and a leading byte
// order mark do not count, but a trailing blank does: "1234 " refuses "1234". An empty first line
// accepts only empty input. The byte order mark is a separate literal because "\xBF" directly
// followed by 2580 would be read as one longer hex escape.
INSTANTIATE_TEST_SUITE_P(Cases, PasswordFileTest,
                         ::testing::Values(FileCase{"EmptyFirstLineEmptyInput", "\n1234\n", "", true},
                                           FileCase{"EmptyFirstLineDigitsRefused", "\n1234\n", "1234", false},
                                           FileCase{"EmptyFile", "", "", true},
                                           FileCase{"NoLineEnd", "2580", "2580", true},
                                           FileCase{"WindowsLineEnd", "2580\r\nx", "2580", true},
                                           FileCase{"EditorByteOrderMark",
                                                    "\xEF\xBB\xBF"
                                                    "2580\n",
                                                    "2580", true},
                                           FileCase{"LettersNeverMatch", "12ab\n", "12", false},
                                           FileCase{"LettersNeverMatchDigitsAfter", "12ab\n", "1200", false},
                                           FileCase{"PrefixRefused", "123456\n", "1234", false},
                                           FileCase{"BlankIsPartOfLine", "1234 \n", "1234", false},
                                           FileCase{"LongPassword", std::string(5000, '9') + "\n", "", false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(PasswordTest, ResetStartsNewInputAndLeavesTheFile)
{
    m_dir.write("Password.dat", "1357\n");
    Type(QStringLiteral("99"));
    // Presses the reset button. If it did not clear the field, the digits typed next would give
    // "991357".
    Press(1022);
    EXPECT_TRUE(Display()->text().isEmpty());
    Type(QStringLiteral("1357"));
    EXPECT_EQ(Display()->text(), QStringLiteral("1357"));
    PressOK();
    EXPECT_TRUE(Granted());
    // Reset affects only the input; the stored password must stay as it was.
    EXPECT_EQ(TempDir::read(m_dir / "Password.dat"), "1357\n");
    EXPECT_TRUE(m_boxes.texts.isEmpty());
}

TEST_F(PasswordTest, FileIsReadAtEachPress)
{
    m_dir.write("Password.dat", "1111\n");
    Type(QStringLiteral("2222"));
    PressOK();
    EXPECT_FALSE(Granted());
    // The file changes while the dialog stays open. A password remembered from the first press
    // would refuse the second input.
    m_dir.write("Password.dat", "2222\n");
    Type(QStringLiteral("2222"));
    PressOK();
    EXPECT_TRUE(Granted());
}

TEST_F(PasswordTest, ClosingFromCaptionOrEscapeCancels)
{
    m_dir.write("Password.dat", "1\n");
    // The right digit is entered first, so the test shows that closing is not taken as OK.
    Type(QStringLiteral("1"));
    QCloseEvent close;
    // sendEvent delivers the event before it returns, so the result can be checked on the next
    // line.
    QApplication::sendEvent(&m_dlg, &close);
    EXPECT_EQ(m_dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_TRUE(m_boxes.texts.isEmpty());

    // The fixture's dialog is closed by now, so Escape is tested on a new one.
    CDlgPassword second;
    second.show();
    QTest::keyClick(&second, Qt::Key_Escape);
    EXPECT_EQ(second.result(), QDialog::Rejected);
    EXPECT_FALSE(second.isVisible());
}

TEST_F(PasswordTest, NoPasswordFileOpensWithAnyInput)
{
    PressOK();  // empty input
    EXPECT_TRUE(Granted());

    CDlgPassword second;
    second.show();
    // Control 1000 types a 7. With no file there is nothing to compare with, so this is accepted
    // just as the empty input was.
    QTest::mouseClick(second.Control(1000), Qt::LeftButton);
    QTest::mouseClick(second.Control(1), Qt::LeftButton);
    EXPECT_EQ(second.result(), QDialog::Accepted);
    EXPECT_TRUE(m_boxes.texts.isEmpty());
}

// A password file that is there but cannot be read is a configured
// password that cannot be checked: access is refused.
TEST_F(PasswordTest, UnreadableFileRefuses)
{
    using badinputs::Kind;
    // Messages add up over the loop, so the expected number grows by one with each kind.
    int presses = 0;
    for (Kind kind : {Kind::Folder, Kind::DanglingLink, Kind::Fifo, Kind::LinkLoop}) {
        SCOPED_TRACE(badinputs::KindName(kind));
        badinputs::Make(kind, m_dir / "Password.dat");
        // Reading a pipe that has no writer could block for good, so each kind gets a limit of 20
        // seconds.
        badinputs::Watchdog watchdog(badinputs::KindName(kind), std::chrono::seconds(20));
        Type(QStringLiteral("1"));
        PressOK();
        ++presses;
        EXPECT_FALSE(Granted());
        EXPECT_EQ(m_boxes.texts.size(), presses);
        EXPECT_EQ(m_boxes.texts.back(), kWrong);
        EXPECT_TRUE(Display()->text().isEmpty());
        // remove() deletes a link itself and not its target, so this also clears the dangling and
        // looping links before the next kind is made.
        std::filesystem::remove(m_dir / "Password.dat");
        // Removing a name that does not exist is no error, so this line can run for every kind.
        std::filesystem::remove(m_dir / "Password.dat.loop");
    }
}

// The main window's way of running it: exec() returns Accepted after the
// right digits and OK.
TEST_F(PasswordTest, ExecReturnsAcceptedForTheRightDigits)
{
    m_dir.write("Password.dat", "90\n");
    CDlgPassword dlg;
    // exec() blocks, so the clicks are scheduled beforehand and run in the dialog's own event
    // loop. 1002 and 1021 type 9 and 0.
    QTimer::singleShot(50, &dlg, [&] {
        QTest::mouseClick(dlg.Control(1002), Qt::LeftButton);
        QTest::mouseClick(dlg.Control(1021), Qt::LeftButton);
        QTest::mouseClick(dlg.Control(1), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
}

// Log-in attempts are logged, success and failure alike, and what was typed
// never is.
TEST_F(PasswordTest, LogInAttemptsAreLoggedWithoutTheDigits)
{
    // The message handler is a plain function pointer, so the lambda cannot capture anything and
    // the list has to be static. It is cleared because it would outlive a single run.
    static QStringList s_records;
    s_records.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
            // Only records of the admin category are kept, so messages from Qt or other parts do
            // not change the count.
            if (QByteArray(context.category) == lcAdmin().categoryName())
                s_records << message;
        });
    m_dir.write("Password.dat", "4711\n");
    Type(QStringLiteral("9235"));
    PressOK();
    Type(QStringLiteral("4711"));
    PressOK();
    // The old handler is restored before the checks, because a failing ASSERT returns early and
    // would leave this one installed.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(Granted());
    // ASSERT guards the two index accesses that follow.
    ASSERT_EQ(s_records.size(), 2) << s_records.join(u'|').toStdString();
    EXPECT_TRUE(s_records[0].contains(QStringLiteral("failed")));
    EXPECT_TRUE(s_records[1].contains(QStringLiteral("succeeded")));
    // Any digit fails the test, not just the typed ones, so these messages may not contain a count
    // or a time either.
    for (const QString& record : s_records)
        for (QChar c : record)
            EXPECT_FALSE(c.isDigit()) << record.toStdString();
}

}  // namespace
