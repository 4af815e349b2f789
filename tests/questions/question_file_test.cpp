#include "questions/question_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "common/fatal_error.h"
#include "support/console_fixture.h"
#include "support/question_bytes.h"
#include "support/temp_folder.h"

namespace {

class QuestionFileTest : public ConsoleTest {
  protected:
    TempFolder folder;
};

int FatalCodeOfRead() {
    try {
        ReadQuestion(CurrentQuestion);
    } catch (const RuntimeError& error) {
        return error.Code;
    }
    return 0;
}

TEST_F(QuestionFileTest, CountsWholeRecords) {
    QuestionSource q;
    struct Case {
        std::size_t bytes;
        std::int64_t records;
    } cases[] = {{0, 0}, {246, 0}, {247, 1}, {494, 2}, {500, 2}, {247 * 7 + 246, 7}};
    for (const Case& c : cases) {
        std::string content;
        while (content.size() < c.bytes) {
            content += RecordBytes(q);
        }
        content.resize(c.bytes);
        folder.Write("VORLAX.DAT", content);
        AssignQuestionFile(QuestionFileName);
        ASSERT_TRUE(OpenQuestionFile());
        EXPECT_EQ(QuestionRecordCount(), c.records) << c.bytes << " bytes";
        CloseQuestionFile();
    }
}

TEST_F(QuestionFileTest, CannotOpenMissingFolderOrUnreadable) {
    AssignQuestionFile(QuestionFileName);
    EXPECT_FALSE(OpenQuestionFile());
    std::filesystem::create_directory("VORLAX.DAT");
    EXPECT_FALSE(OpenQuestionFile());
    std::filesystem::remove("VORLAX.DAT");
    folder.Write("VORLAX.DAT", RecordBytes({}));
    std::filesystem::permissions("VORLAX.DAT", std::filesystem::perms::none);
    if (::geteuid() != 0) {  // root reads it anyway
        EXPECT_FALSE(OpenQuestionFile());
    }
}

TEST_F(QuestionFileTest, ReadsRecordByNumber) {
    QuestionSource first, second;
    second.Line1 = "Second";
    second.Right = '4';
    folder.Write("VORLAX.DAT", RecordBytes(first) + RecordBytes(second));
    AssignQuestionFile(QuestionFileName);
    ASSERT_TRUE(OpenQuestionFile());
    ASSERT_TRUE(SeekQuestion(1));
    ReadQuestion(CurrentQuestion);
    EXPECT_EQ(CurrentQuestion.QuestionLine1.View(), "Second");
    EXPECT_EQ(CurrentQuestion.CorrectAnswer, '4');
    EXPECT_EQ(CurrentQuestion.Answer4.View(), "Twenty-two");
    ASSERT_TRUE(SeekQuestion(0));
    ReadQuestion(CurrentQuestion);
    EXPECT_EQ(CurrentQuestion.QuestionLine1.View(), "What is two plus two?");
}

TEST_F(QuestionFileTest, ReadAtOrPastEndIsError100) {
    folder.Write("VORLAX.DAT", RecordBytes({}) + "partial");
    AssignQuestionFile(QuestionFileName);
    ASSERT_TRUE(OpenQuestionFile());
    ASSERT_TRUE(SeekQuestion(1));
    EXPECT_EQ(FatalCodeOfRead(), 100);  // a partial record
    ASSERT_TRUE(SeekQuestion(5));
    EXPECT_EQ(FatalCodeOfRead(), 100);
}

TEST_F(QuestionFileTest, EmptyFileReadIsError100) {
    folder.Write("VORLAX.DAT", "");
    AssignQuestionFile(QuestionFileName);
    ASSERT_TRUE(OpenQuestionFile());
    EXPECT_EQ(QuestionRecordCount(), 0);
    ASSERT_TRUE(SeekQuestion(0));
    EXPECT_EQ(FatalCodeOfRead(), 100);
}

TEST_F(QuestionFileTest, MalformedLengthShowsFieldCutToCapacity) {
    std::string bytes = RecordBytes({});
    bytes[0] = static_cast<char>(200);    // question line 1 claims 200 characters
    bytes[153] = static_cast<char>(255);  // answer 2 claims 255
    folder.Write("VORLAX.DAT", bytes);
    AssignQuestionFile(QuestionFileName);
    ASSERT_TRUE(OpenQuestionFile());
    ReadQuestion(CurrentQuestion);
    EXPECT_EQ(CurrentQuestion.QuestionLine1.Size(), 60u);
    EXPECT_EQ(CurrentQuestion.Answer2.Size(), 30u);
    EXPECT_EQ(CurrentQuestion.Answer2.View().substr(0, 4), "Four");
}

TEST(QuestionLineMarkers, TheFirstCharacterByteDecides) {
    struct Case {
        std::string bytes;  // length byte then characters
        LineShown shown;
    } cases[] = {
        {std::string("\x05Hello"), LineShown::Text},
        {std::string("\x05\\ello"), LineShown::Hidden},
        {std::string("\x05;ello"), LineShown::Blank},
        {std::string("\x00\\", 2), LineShown::Hidden},  // whatever the length
        {std::string("\x00;", 2), LineShown::Blank},
        {std::string("\x00 ", 2), LineShown::Text},
        {std::string("\x00\x00", 2), LineShown::Text},
    };
    for (const Case& c : cases) {
        ShortString<60> line;
        std::memcpy(&line, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(HowLineShows(line), c.shown) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(HowLineShows(c.bytes[1]), c.shown) << ::testing::PrintToString(c.bytes);
    }
}

}  // namespace
