#include "Platform/log/Log.h"

#include "support/ScopedEnvironment.h"
#include "support/TestProfile.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

namespace orvaneh {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void expectMasked(const std::vector<std::pair<std::string, std::string>>& cases) {
    for (const auto& [text, masked] : cases) {
        EXPECT_EQ(Log::mask(text), masked) << text;
    }
}

TEST(LogMaskTest, HidesPasswordsInUrlsAndHeaders) {
    expectMasked({
        {"vers ftp://jean:secret@ftp.exemple.fr/depot", "vers ftp://jean:****@ftp.exemple.fr/depot"},
        // A password may itself hold '@' and ':'.
        {"https://jean:p@ss:w@hôte/x et sftp://marie:b@h2",
         "https://jean:****@hôte/x et sftp://marie:****@h2"},
        {R"({"url":"ftp://jean:pw@h","mail":"a@b.fr"})", R"({"url":"ftp://jean:****@h","mail":"a@b.fr"})"},
        {"Authorization: Basic amVhbjpzZWNyZXQ=", "Authorization: ****"},
        {"en-têtes : authorization:Bearer abc def\nAccept: */*",
         "en-têtes : authorization: ****\nAccept: */*"},
        {R"({"Authorization": "Basic x"})", R"({"Authorization": ****)"},
    });
    for (const char* unchanged :
         {"https://exemple.fr:8443/chemin", "ftp://jean@hote/", "écrire à jean@exemple.fr",
          "https://hote/a:b@c", "authorization refusée"}) {
        EXPECT_EQ(Log::mask(unchanged), unchanged);
    }
}

TEST(LogMaskTest, HidesPasswordFieldsMembersAndElements) {
    expectMasked({
        {"login=jean&password=s%40cret&lang=fr", "login=jean&password=****&lang=fr"},
        {"?PWD=abc passwd=def&MotDePasse=ghi mdp=jkl", "?PWD=**** passwd=****&MotDePasse=**** mdp=****"},
        {R"({"login":"jean","password":"se\"cret","n":1})", R"({"login":"jean","password":"****","n":1})"},
        {R"({"Mdp" : "abc", "pwd":1234, "ftpPassword":"x"})",
         R"({"Mdp" : "****", "pwd":****, "ftpPassword":"****"})"},
        // JSON carried inside a JSON text.
        {R"("corps":"{\"passwd\":\"abc\",\"a\":1}")", R"("corps":"{\"passwd\":\"****\",\"a\":1}")"},
        {"<user>jean</user><password>s&lt;c</password>", "<user>jean</user><password>****</password>"},
        {"<Password type=\"clair\">abc</Password><mdp>x</mdp>",
         "<Password type=\"clair\">****</Password><mdp>****</mdp>"},
        {"<key>ftpPassword</key>\n<string>abc</string><key>n</key><string>1</string>",
         "<key>ftpPassword</key>\n<string>****</string><key>n</key><string>1</string>"},
    });
    for (const char* unchanged : {"password=&login=jean", R"({"passwordHint":"chat","name":"password"})",
                                  "<password/><passwordHint>chat</passwordHint>"}) {
        EXPECT_EQ(Log::mask(unchanged), unchanged);
    }
}

TEST(LogMaskTest, HidesRegisteredSecretsWhereverTheyAre) {
    Log::registerSecret("Zx9!k&q");
    Log::registerSecret("ab");
    expectMasked({
        {"dit Zx9!k&q deux fois : Zx9!k&q", "dit **** deux fois : ****"},
        // As they appear once encoded in a URL or in XML.
        {"q=Zx9%21k%26q", "q=****"},
        {"<v>Zx9!k&amp;q</v>", "<v>****</v>"},
        {"abc ab", "abc ab"}, // too short to be registered
    });
}

class LogFileTest : public ::testing::Test {
protected:
    test::TestProfile profile;
    fs::path file = profile.profile().logFile();
};

TEST_F(LogFileTest, LinesAreStampedWithTheClockAndMaskedBeforeTheOwnerOnlyFile) {
    const std::string password = "P4ss-Dictée";
    Log::registerSecret(password);
    profile.clock().advance(Seconds(3723.125));
    {
        test::ScopedTimeZone zone("UTC0");
        Log::write("connexion ftp://jean:" + password + "@ftp.exemple.fr");
        Log::write("mot de passe saisi : " + password + "\n");
    }
    EXPECT_EQ(linesOf(file),
              (std::vector<std::string>{"2026-01-15 10:02:03.125 connexion ftp://jean:****@ftp.exemple.fr",
                                        "2026-01-15 10:02:03.125 mot de passe saisi : ****"}));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LogFileTest, ConcurrentLinesStayWhole) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                Log::write("fil " + std::to_string(t) + " ligne " + std::to_string(i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    auto lines = linesOf(file);
    ASSERT_EQ(lines.size(), 800u);
    std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} fil \d ligne \d+)");
    EXPECT_TRUE(
        std::all_of(lines.begin(), lines.end(), [&](auto& line) { return std::regex_match(line, shape); }));
}

} // namespace
} // namespace orvaneh
