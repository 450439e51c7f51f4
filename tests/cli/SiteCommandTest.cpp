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
        for (const char* address : {"", " --address=", " --address=ftp://"}) {
            const std::string line =
                std::string("site add --name=Cabinet --login=jean --password=x --type=") + type + address;
            SCOPED_TRACE(line);
            auto refused = cli(line);
            EXPECT_EQ(refused.status, 2);
            EXPECT_THAT(refused.err, HasSubstr("Erreur : Veuillez saisir l'adresse"));
            EXPECT_EQ(refused.out, "");
        }
    }
    EXPECT_TRUE(test::entryNames(home.path()).empty()) << "a refused site makes no profile";
    EXPECT_EQ(cli("site list").out, "Aucun site.\n");

    // The editor's checks in their order, for the types its selector makes.
    for (const auto& [line, message] : std::vector<std::pair<std::string, std::string>>{
             {"site add --name= --type=1", "Veuillez saisir le nom du site"},
             {"site add --name=Cabinet --type=4 --address=office.example", "Veuillez saisir l'utilisateur"},
             {"site add --name=Cabinet --type=6 --address=transcription.example",
              "Veuillez saisir l'utilisateur"},
             {"site add --name=Cabinet --type=6 --address=ftp://transcription.example --login=luc "
              "--password=x",
              "L'adresse d'un service de transcription commence par « https:// » ou directement par "
              "le nom du serveur, pas par « ftp:// »"},
             {"site add --name=Cabinet --type=7 --address=office.example --login=jean",
              "Veuillez saisir un mot de passe"},
             {"site add --name=Cabinet --type=2 --address=office.example --login=jean --password-stdin",
              "Veuillez saisir un mot de passe"}}) {
        SCOPED_TRACE(line);
        auto refused = cli(line, "   \n");
        EXPECT_EQ(refused.status, 2);
        EXPECT_THAT(refused.err, HasSubstr("Erreur : " + message + "\n"));
    }

    // Types that send nothing need none; giving one of them a transport needs what it needs.
    ASSERT_EQ(cli("site add --name=Archive --type=3").status, 0);
    ASSERT_EQ(
        cli("site add --name=Courriel --type=4 --address=office.example --login=anne --password=x").status,
        0);
    auto retyped = cli("site edit 1 --type 1 --name Renommé");
    EXPECT_EQ(retyped.status, 2);
    EXPECT_THAT(retyped.err, HasSubstr("Erreur : Veuillez saisir l'adresse"));
    ASSERT_EQ(cli("site edit 1 --type 1 --address ftp://ftp.office.example --login jean --password x").status,
              0);
    // Clearing the address of a site that needs one is refused as well.
    EXPECT_EQ(cli("site edit 1 --address=").status, 2);

    const Json sites = Json::parse(cli("site list --json").out);
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0]["name"], "Archive");
    EXPECT_EQ(sites[0]["typeSite"], 1);
    EXPECT_EQ(sites[0]["address"], "ftp.office.example");
    EXPECT_EQ(sites[1]["typeSite"], 4);
}

TEST_F(SiteCommandTest, TheTypeIsTheSelectorAndTheSwitchOfTheEditor) {
    const std::string server = " --address office.example --login jean --password x";
    struct Step {
        std::string line;
        int status;
        std::int32_t type; // of the site 1 afterwards
        bool email;
    };
    const std::vector<Step> steps{
        {"site add --name Web --type 2" + server, 0, 2, false},
        // The e-mail switch on a web service makes it a site of type 4, and off again type 2.
        {"site edit 1 --email", 0, 4, true},
        {"site edit 1 --no-email", 0, 2, false},
        {"site edit 1 --type 7 --email", 0, 4, true},
        {"site edit 1 --type 7", 0, 7, false},
        {"site edit 1 --type 4 --no-email", 2, 7, false},
        // FTP offers no switch.
        {"site edit 1 --type 1 --email", 2, 7, false},
        {"site edit 1 --type 1", 0, 1, false},
        // Types the selector does not make keep their type, and their switch, through the editor.
        {"site edit 1 --type 3 --email", 0, 3, true},
        {"site edit 1 --name Archive", 0, 3, true},
        {"site edit 1 --type 8 --no-email", 0, 8, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        auto result = cli(step.line);
        EXPECT_EQ(result.status, step.status) << result.err;
        const Json site = Json::parse(cli("site list --json").out).at(0);
        EXPECT_EQ(site["typeSite"], step.type);
        EXPECT_EQ(site["emailPropose"], step.email);
    }
}

TEST_F(SiteCommandTest, FtpsIsChosenForFtpSitesShownInTheListsAndPlainFtpIsWarnedOf) {
    const std::string warning =
        "Attention : En FTP sans chiffrement, le mot de passe et les dictées circulent "
        "en clair sur le réseau.";
    const std::string server = " --address ftp.office.example --login jean --password x";
    auto plain = cli("site add --name Clair --type 1" + server);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_THAT(plain.err, HasSubstr(warning));
    auto required = cli("site add --name Chiffré --type 1 --ftps required" + server);
    ASSERT_EQ(required.status, 0) << required.err;
    EXPECT_THAT(required.err, Not(HasSubstr("en clair")));
    ASSERT_EQ(cli("site add --name Web --type 2 --address office.example --login jean --password x").status,
              0);

    auto edited = cli("site edit 1 --ftps offered");
    ASSERT_EQ(edited.status, 0) << edited.err;
    EXPECT_THAT(edited.err, Not(HasSubstr("en clair")));
    // Other fields edited: the choice stays.
    ASSERT_EQ(cli("site edit 2 --name Sûr").status, 0);

    const Json sites = Json::parse(cli("site list --json").out);
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(sites[0]["ftps"], "offered");
    EXPECT_EQ(sites[1]["ftps"], "required");
    EXPECT_EQ(sites[2]["ftps"], "off");
    const auto text = cli("site list").out;
    EXPECT_THAT(text, HasSubstr("« Clair »  type 1 (FTP)  adresse : ftp.office.example  login : jean  mot de "
                                "passe : ****  e-mail : non  FTPS : si le serveur le propose\n"));
    EXPECT_THAT(text, HasSubstr("FTPS : obligatoire\n"));
    EXPECT_THAT(text, HasSubstr("« Web »  type 2 (service web)  adresse : office.example  login : jean  mot "
                                "de passe : ****  e-mail : non\n"));

    // Refused before anything is written: an unknown word, and a site that is not FTP.
    for (const auto& [line, message] : std::vector<std::pair<std::string, std::string>>{
             {"site edit 1 --ftps oui", "--ftps vaut off, offered ou required, pas « oui »"},
             {"site edit 3 --ftps required", "--ftps ne concerne que les sites FTP (types 1 et 3)"},
             {"site add --name Autre --type 6 --ftps offered --address t.example --login l --password x",
              "--ftps ne concerne que les sites FTP (types 1 et 3)"}}) {
        SCOPED_TRACE(line);
        auto refused = cli(line);
        EXPECT_EQ(refused.status, 2);
        EXPECT_THAT(refused.err, HasSubstr(message));
    }
    EXPECT_EQ(Json::parse(cli("site list --json").out)[0]["ftps"], "offered");
    EXPECT_THAT(cli("--help").out, HasSubstr("--ftps off|offered|required"));
}

TEST_F(SiteCommandTest, TheFirstSiteIsTheDefaultAndDefaultGoesThroughTheList) {
    const std::string server = " --type 1 --address ftp.office.example --login jean --password x";
    auto first = cli("site add --name Premier" + server);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_THAT(first.out, HasSubstr("C'est désormais le site par défaut."));
    auto second = cli("site add --name Second" + server);
    ASSERT_EQ(second.status, 0);
    EXPECT_THAT(second.out, Not(HasSubstr("par défaut")));
    for (int repeat = 0; repeat < 2; ++repeat) {
        // Asked twice, the default stays: the list's touch on the default row is not a toggle here.
        auto chosen = cli("site default 2");
        ASSERT_EQ(chosen.status, 0) << chosen.err;
        EXPECT_EQ(chosen.out, "Site par défaut : « Second » (identifiant 2)\n");
        const Json sites = Json::parse(cli("site list --json").out);
        EXPECT_EQ(sites[0]["selected"], false);
        EXPECT_EQ(sites[1]["selected"], true);
    }
    EXPECT_EQ(cli("site default 9").status, 1);
}

TEST_F(SiteCommandTest, DeleteAsksForAConfirmationThatAScriptGivesWithYes) {
    const std::string server = " --type 1 --address ftp.office.example --login jean --password x";
    ASSERT_EQ(cli("site add --name Premier" + server).status, 0);
    ASSERT_EQ(cli("site add --name Second" + server).status, 0);

    // No terminal to ask on and no --yes: a usage error that says what to add, nothing deleted.
    auto unconfirmed = cli("site delete 2");
    EXPECT_EQ(unconfirmed.status, 2);
    EXPECT_THAT(unconfirmed.err, HasSubstr("ajoutez --yes pour confirmer"));
    EXPECT_EQ(Json::parse(cli("site list --json").out).size(), 2u);

    auto confirmed = cli("site delete 2 --yes");
    EXPECT_EQ(confirmed.status, 0) << confirmed.err;
    EXPECT_EQ(confirmed.out, "Site supprimé (identifiant 2)\n");
    EXPECT_THAT(confirmed.err, HasSubstr("Supprimer le site sélectionné ?"));
    EXPECT_THAT(confirmed.err, Not(HasSubstr("aucun site par défaut")));
    auto again = cli("site delete 2 --yes");
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(again.err, HasSubstr("aucun site avec l'identifiant 2"));

    // The default site deleted: no other is chosen in its place, and the command says so.
    ASSERT_EQ(cli("site add --name Troisième" + server).status, 0);
    auto withoutDefault = cli("site delete 1 --yes");
    EXPECT_EQ(withoutDefault.status, 0) << withoutDefault.err;
    EXPECT_THAT(withoutDefault.err, HasSubstr("il ne reste aucun site par défaut"));
    EXPECT_THAT(withoutDefault.err, HasSubstr("« orvaneh-cli site default ID »"));
    const Json sites = Json::parse(cli("site list --json").out);
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0]["selected"], false);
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
    // An empty variable gives no password, and the editor wants one.
    auto none = cli(add + "Aucun", "", {{"ORVANEH_PASSWORD", ""}});
    EXPECT_EQ(none.status, 2);
    EXPECT_THAT(none.err, HasSubstr("Erreur : Veuillez saisir un mot de passe"));

    // A password written in the address is hidden like the others.
    ASSERT_EQ(cli("site add --name Url --type 1 --login jean --password-stdin --address "
                  "ftp://jean:pw-url@ftp.office.example/dictees",
                  "pw-url\n")
                  .status,
              0);
    ASSERT_EQ(cli("site add --name Court --type 2 --login jean --password-stdin --address "
                  "jean:pw-court@office.example:8443",
                  "pw-court\n")
                  .status,
              0);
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
    // The editor stores the address without its scheme.
    EXPECT_THAT(text.out, HasSubstr("adresse : jean:***@ftp.office.example/dictees"));
    EXPECT_THAT(text.out, HasSubstr("adresse : jean:***@office.example:8443"));
    EXPECT_THAT(json.out, HasSubstr("\"jean:***@ftp.office.example/dictees\""));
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
