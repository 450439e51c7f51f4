#include "Classes/core/SqlConnection.h"
#include "Classes/core/SqlStatement.h"
#include "Platform/json/Json.h"
#include "support/CliProcess.h"
#include "support/CommandTest.h"
#include "support/Files.h"
#include "support/TestProfile.h"

#include <fstream>
#include <gmock/gmock.h>
#include <sstream>

namespace orvaneh {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// `site` run as a user runs it, on a profile of its own.
class SiteCommandTest : public ::testing::Test {
protected:
    test::TemporaryDirectory home;

    test::ProcessResult cli(const std::string& line, const std::string& input = "",
                            const std::map<std::string, std::string>& environment = {}) {
        return test::runCli(home.path(), test::words(line), input, environment);
    }
    // The stored password of the only site with that name; the command line never prints it.
    std::string storedPassword(const std::string& name) {
        auto connection = SqlConnection::open(home.path() / "Documents" / "db_Quira.sql.sqlite");
        SqlStatement select(*connection, "select mdp from site where name = ?");
        select.bindText(1, std::string_view(name));
        return select.step() == SqlStatement::Step::Row ? select.columnText(0) : "<aucun site>";
    }
    std::string log() const {
        std::ifstream in(home.path() / "config" / "orvaneh.log");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(SiteCommandTest, ASiteThatReachesAServerIsNotSavedWithoutItsAddress) {
    for (const char* type : {"1", "2", "6", "7"}) {
        for (const char* address : {"", " --address="}) {
            const std::string line = std::string("site add --name=Cabinet --type=") + type + address;
            SCOPED_TRACE(line);
            auto refused = cli(line);
            EXPECT_EQ(refused.status, 2);
            EXPECT_THAT(refused.err, HasSubstr("Erreur : Veuillez saisir l'adresse : un site de type " +
                                               std::string(type)));
            EXPECT_EQ(refused.out, "");
        }
    }
    EXPECT_TRUE(test::entryNames(home.path()).empty()) << "a refused site makes no profile";
    EXPECT_EQ(cli("site list").out, "Aucun site.\n");

    // Types that send nothing need none; giving one of them a transport needs one.
    ASSERT_EQ(cli("site add --name=Archive --type=3").status, 0);
    ASSERT_EQ(cli("site add --name=Courriel --type=4").status, 0);
    auto retyped = cli("site edit 1 --type 1 --name Renommé");
    EXPECT_EQ(retyped.status, 2);
    EXPECT_THAT(retyped.err, HasSubstr("un site de type 1 (FTP) en a besoin"));
    ASSERT_EQ(cli("site edit 1 --type 1 --address ftp.office.example").status, 0);
    // Clearing the address of a site that needs one is refused as well.
    EXPECT_EQ(cli("site edit 1 --address=").status, 2);

    const Json sites = Json::parse(cli("site list --json").out);
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0]["name"], "Archive");
    EXPECT_EQ(sites[0]["typeSite"], 1);
    EXPECT_EQ(sites[0]["address"], "ftp.office.example");
    EXPECT_EQ(sites[1]["typeSite"], 4);
}

TEST_F(SiteCommandTest, PasswordsComeFromStandardInputOrTheEnvironmentAndAreNeverShown) {
    struct Way {
        std::string line;
        std::string input;
        std::map<std::string, std::string> environment;
        std::string stored;
    };
    const std::string add = "--verbose site add --type 1 --address ftp.office.example --login jean --name ";
    const std::vector<Way> ways{
        {add + "Argument --password pw-argument", "", {}, "pw-argument"},
        {add + "Entrée --password-stdin", "pw-entree\nligne suivante\n", {}, "pw-entree"},
        {add + "Windows --password-stdin", "pw-crlf\r\n", {}, "pw-crlf"},
        {add + "Variable", "", {{"ORVANEH_PASSWORD", "pw-variable"}}, "pw-variable"},
        // The option given wins over the environment.
        {add + "Ensemble --password-stdin",
         "pw-gagnant\n",
         {{"ORVANEH_PASSWORD", "pw-perdant"}},
         "pw-gagnant"},
        {add + "Aucun", "", {{"ORVANEH_PASSWORD", ""}}, ""},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.line);
        auto result = cli(way.line, way.input, way.environment);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string name = test::words(way.line)[10];
        EXPECT_EQ(storedPassword(name), way.stored);
        if (!way.stored.empty()) {
            EXPECT_THAT(result.err, Not(HasSubstr(way.stored)));
        }
    }
    for (const auto& [line, input] : std::vector<std::pair<std::string, std::string>>{
             {add + "Vide --password-stdin", ""},
             {add + "LigneVide --password-stdin", "\n"},
             {add + "Deux --password x --password-stdin", "y\n"}}) {
        SCOPED_TRACE(line);
        auto refused = cli(line, input);
        EXPECT_EQ(refused.status, 2);
        EXPECT_THAT(refused.err, HasSubstr("Erreur : --password"));
    }
    EXPECT_EQ(storedPassword("Vide"), "<aucun site>");

    // A password written in the address is hidden like the others.
    ASSERT_EQ(
        cli("site add --name Url --type 1 --address ftp://jean:pw-url@ftp.office.example/dictees").status, 0);
    ASSERT_EQ(cli("site add --name Court --type 2 --address jean:pw-court@office.example:8443").status, 0);
    ASSERT_EQ(cli("--verbose site edit 1 --password-stdin", "pw-modifie\n").status, 0);
    EXPECT_EQ(storedPassword("Argument"), "pw-modifie");
    // A variable exported for another site does not change this one's password on a rename.
    ASSERT_EQ(cli("site edit 1 --name Argument", "", {{"ORVANEH_PASSWORD", "pw-exporte"}}).status, 0);
    EXPECT_EQ(storedPassword("Argument"), "pw-modifie");
    EXPECT_EQ(cli("site edit 1 --password-env", "", {{"ORVANEH_PASSWORD", ""}}).status, 2);
    ASSERT_EQ(cli("site edit 1 --password-env", "", {{"ORVANEH_PASSWORD", "pw-exporte"}}).status, 0);
    EXPECT_EQ(storedPassword("Argument"), "pw-exporte");
    auto text = cli("--verbose site list");
    auto json = cli("site list --json");
    ASSERT_EQ(json.status, 0);
    EXPECT_THAT(text.out, HasSubstr("adresse : ftp://jean:***@ftp.office.example/dictees"));
    EXPECT_THAT(text.out, HasSubstr("adresse : jean:***@office.example:8443"));
    EXPECT_THAT(json.out, HasSubstr("\"ftp://jean:***@ftp.office.example/dictees\""));
    for (const std::string& output : {text.out + text.err, json.out, log()}) {
        EXPECT_THAT(output, Not(HasSubstr("pw-"))) << output;
    }
}

TEST_F(SiteCommandTest, HelpRecommendsTheWaysOthersCannotSee) {
    auto help = cli("--help");
    ASSERT_EQ(help.status, 0) << help.err;
    EXPECT_THAT(help.out, HasSubstr("--password-stdin"));
    EXPECT_THAT(help.out, HasSubstr("ORVANEH_PASSWORD"));
    EXPECT_THAT(help.out, HasSubstr("--password P marche aussi, mais P est visible des"));
}

} // namespace
} // namespace orvaneh
