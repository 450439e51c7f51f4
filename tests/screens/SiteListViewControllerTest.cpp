#include "Gestion Site/SiteListViewController.h"

#include "Classes/core/siteRequest.h"
#include "Classes/packaging/Entity.h"
#include "Classes/screens/ApplicationHost.h"
#include "Classes/screens/NavigationController.h"
#include "Gestion Site/SiteViewController.h"
#include "Platform/runloop/RunLoop.h"
#include "support/TestDatabase.h"

#include <gmock/gmock.h>
#include <optional>
#include <tuple>

namespace orvaneh {
namespace {

using Style = UserInterface::Choice::Style;

constexpr const char* kNoDefault = "Vous devez sélectionner un site par défaut";

// The application as far as the site screens need it: a real navigation.
class Host final : public ApplicationHost {
public:
    NavigationController& navigation() override { return navigation_; }
    void popToRoot() override { navigation_.popToRoot(); }
    void showMenu() override {}
    void sendDictees() override {}
    std::int64_t dictationBeingSent() const override { return 0; }
    bool record() const override { return false; }
    void setRecord(bool) override {}
    std::int64_t idDictee() const override { return 0; }
    void setIdDictee(std::int64_t) override {}

private:
    NavigationController navigation_;
};

class SiteListViewControllerTest : public ::testing::Test {
protected:
    test::TestProfile profile;
    std::filesystem::path database = test::createDatabase(profile);

    static std::int32_t store(const std::string& name, bool selected = false,
                              const std::string& address = "ftp.example.fr") {
        SiteModel site{0, name, address, "jean", "secret", 1, selected, false};
        site.idSite = siteRequest().addSite(site);
        siteRequest().updateSite(site);
        return site.idSite;
    }
    static std::vector<std::string> storedDefaults() {
        std::vector<std::string> names;
        for (const auto& row : test::rows("select name from site where selected = 1 order by idSite")) {
            names.push_back(row.at(0));
        }
        return names;
    }
    std::vector<std::string> alerts() { return profile.ui().messages("alert"); }
};

TEST_F(SiteListViewControllerTest, RowsShowEachSiteWithItsPasswordMaskedAndTheDefaultMarked) {
    store("Cabinet", false, "ftp://jean:pw-adresse@ftp.cabinet.fr");
    store("Clinique", true);
    SiteListViewController list;
    EXPECT_EQ(list.screenName(), "SiteListViewController");
    EXPECT_EQ(list.title(), "Sites");
    const auto rows = list.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Cabinet");
    EXPECT_EQ(rows[0].address, "ftp://jean:***@ftp.cabinet.fr");
    EXPECT_EQ(rows[0].typeLabel, "FTP");
    EXPECT_FALSE(rows[0].isDefault);
    EXPECT_TRUE(rows[1].isDefault);
    EXPECT_EQ(list.selectedSite(), 1);
}

TEST_F(SiteListViewControllerTest, ATouchedRowBecomesTheOnlyStoredDefault) {
    store("Cabinet");
    store("Clinique");
    store("Hôpital");
    SiteListViewController list;
    EXPECT_EQ(list.selectedSite(), -1);

    list.selectDefaultSite(1);
    EXPECT_EQ(list.selectedSite(), 1);
    EXPECT_EQ(storedDefaults(), std::vector<std::string>{"Clinique"});
    list.selectDefaultSite(2);
    EXPECT_EQ(list.selectedSite(), 2);
    EXPECT_EQ(storedDefaults(), std::vector<std::string>{"Hôpital"});
    list.selectDefaultSite(7); // no such row
    EXPECT_EQ(list.selectedSite(), 2);

    // Touching the default clears it in memory only; leaving is then refused until one is chosen.
    list.selectDefaultSite(2);
    EXPECT_EQ(list.selectedSite(), -1);
    EXPECT_FALSE(list.getSelectedSite());
    EXPECT_EQ(storedDefaults(), std::vector<std::string>{"Hôpital"});
    EXPECT_FALSE(list.onBackButton());
    EXPECT_EQ(alerts(), std::vector<std::string>{kNoDefault});
    list.selectDefaultSite(0);
    EXPECT_TRUE(list.onBackButton());
    EXPECT_EQ(storedDefaults(), std::vector<std::string>{"Cabinet"});
}

TEST_F(SiteListViewControllerTest, LeavingNeedsADefaultOnlyWhenThereAreSites) {
    {
        SiteListViewController empty;
        EXPECT_TRUE(empty.onBackButton()) << "the first start opens the editor over an empty list";
    }
    store("Cabinet");
    store("Clinique");
    SiteListViewController list;
    EXPECT_FALSE(list.viewShouldBackToParentView());
    EXPECT_EQ(alerts(), std::vector<std::string>{kNoDefault});
    EXPECT_TRUE(storedDefaults().empty());

    // Two marks left in the table by an older version: leaving stores a single one.
    test::execute("update site set selected = 1");
    list.reloadSites();
    EXPECT_TRUE(list.viewShouldBackToParentView());
    EXPECT_EQ(storedDefaults(), std::vector<std::string>{"Cabinet"});
}

TEST_F(SiteListViewControllerTest, DeletingAsksFirstAndTheRowLeavesOnlyOnceDeleted) {
    store("Cabinet");
    store("Clinique", true);
    SiteListViewController list;
    std::vector<bool> outcomes;
    auto record = [&outcomes](bool deleted) { outcomes.push_back(deleted); };

    profile.ui().queueAnswer(1); // "Non"
    list.deleteSite(0, record);
    const auto calls = profile.ui().calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "choices");
    EXPECT_EQ(calls[0].title, "Supprimer le site sélectionné ?");
    ASSERT_EQ(calls[0].choices.size(), 2u);
    EXPECT_EQ(calls[0].choices[0].title, "Oui");
    EXPECT_EQ(calls[0].choices[0].style, Style::Destructive);
    EXPECT_EQ(calls[0].choices[1].title, "Non");
    EXPECT_EQ(calls[0].choices[1].style, Style::Cancel);
    EXPECT_EQ(list.listOfSite().size(), 2u);
    EXPECT_EQ(siteRequest().selectSites().size(), 2u);

    // Gone from the table behind the list's back: the deletion fails and the row stays.
    const std::int32_t cabinet = list.listOfSite()[0].idSite;
    ASSERT_TRUE(siteRequest().deleteSiteWithId(cabinet));
    profile.ui().queueAnswer(0);
    list.deleteSite(0, record);
    EXPECT_EQ(list.listOfSite().size(), 2u);

    store("Hôpital");
    list.reloadSites();
    profile.ui().queueAnswer(0); // "Oui"
    list.deleteSite(1, record);
    ASSERT_EQ(list.listOfSite().size(), 1u);
    EXPECT_EQ(list.listOfSite()[0].name, "Clinique");
    EXPECT_EQ(list.selectedSite(), 0);
    EXPECT_EQ(outcomes, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(profile.ui().messages("banner"),
              (std::vector<std::string>{"La suppression a échoué", "Site supprimé"}));

    list.deleteSite(5, record);
    EXPECT_EQ(outcomes.back(), false);
}

TEST_F(SiteListViewControllerTest, DeletingTheDefaultSiteLeavesNoneAndLeavingWaitsForAChoice) {
    store("Cabinet", true);
    store("Clinique");
    SiteListViewController list;
    bool deleted = false;
    profile.ui().queueAnswer(0);
    list.deleteSite(0, [&deleted](bool result) { deleted = result; });
    ASSERT_TRUE(deleted);
    EXPECT_EQ(list.selectedSite(), -1);
    EXPECT_TRUE(siteRequest().selectDefaultSite().idSite == 0) << "no other site is made the default";
    EXPECT_FALSE(list.onBackButton());
    EXPECT_EQ(alerts(), std::vector<std::string>{kNoDefault});
    list.selectDefaultSite(0);
    EXPECT_TRUE(list.onBackButton());
    EXPECT_EQ(storedDefaults(), std::vector<std::string>{"Clinique"});

    // The last site deleted: nothing left to choose, the list may close.
    profile.ui().queueAnswer(0);
    list.deleteSite(0, {});
    EXPECT_TRUE(list.listOfSite().empty());
    EXPECT_TRUE(list.onBackButton());
}

TEST_F(SiteListViewControllerTest, TheEditorOpensOverTheListWhichShowsWhatWasSaved) {
    store("Cabinet", true);
    Host host;
    auto list = std::make_shared<SiteListViewController>(&host);
    host.navigation().setRoot(list);

    list->openSiteDetails(0);
    ASSERT_TRUE(host.navigation().topIs<SiteViewController>());
    auto opened = std::dynamic_pointer_cast<SiteViewController>(host.navigation().top());
    EXPECT_EQ(opened->name(), "Cabinet");
    opened->setName("Cabinet Martin");
    ASSERT_TRUE(opened->addOrModifySite());
    opened.reset();
    RunLoop::main().runFor(Seconds(0));
    EXPECT_EQ(host.navigation().top(), list);
    EXPECT_EQ(list->rows().at(0).name, "Cabinet Martin");

    list->addNewSite();
    auto created = std::dynamic_pointer_cast<SiteViewController>(host.navigation().top());
    ASSERT_TRUE(created);
    EXPECT_EQ(created->title(), "Nouveau site");
    created->setName("Clinique");
    created->setAddress("ftp.clinique.fr");
    created->setLogin("anne");
    created->setPassword("secret");
    // Leaving through the question, with the changes saved.
    profile.ui().queueAnswer(0);
    EXPECT_FALSE(host.navigation().back());
    created.reset();
    RunLoop::main().runFor(Seconds(0));
    EXPECT_EQ(host.navigation().top(), list);
    ASSERT_EQ(list->rows().size(), 2u);
    EXPECT_EQ(list->rows()[1].name, "Clinique");
    EXPECT_FALSE(list->rows()[1].isDefault);

    // Without an application the list opens nothing.
    SiteListViewController alone;
    alone.addNewSite();
    alone.openSiteDetails(0);
    EXPECT_EQ(host.navigation().screens().size(), 1u);
}

TEST_F(SiteListViewControllerTest, TheViewIsToldWhenAnImportEndsAndTheObserverMayReleaseTheList) {
    store("Cabinet"); // no default site: the import ends at once
    auto list = std::make_unique<SiteListViewController>();
    std::vector<SiteListViewController::ImportState> seen;
    list->setChangeCallback([&] { seen.push_back(list->importState()); });
    list->setImportObserver([&](SiteListViewController::ImportState, const std::string&) { list.reset(); });
    list->importSelectedSites();
    EXPECT_FALSE(list);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), SiteListViewController::ImportState::Failed);
}

// Sites with no workflow to give say so at once, and the workflow in place stays whole.
TEST_F(SiteListViewControllerTest, ImportingFromASiteWithoutWorkflowSaysWhyAndKeepsTheCurrentOne) {
    ASSERT_TRUE(Entity::importCatalogue("<Catalogue><LoginUserInfos><LoginUserInfo><Role>Dictant</Role>"
                                        "<LoginName>avant</LoginName></LoginUserInfo></LoginUserInfos>"
                                        "</Catalogue>"));
    const auto authors = [] { return test::rows("select login_name from user where role = 'Dictant'"); };
    const test::Rows before = authors();
    ASSERT_EQ(before, (test::Rows{{"avant"}}));
    const std::vector<std::tuple<std::int32_t, std::string, std::string>> cases{
        {6, "service de transcription",
         "Le service de transcription ne fournit pas de configuration : importez le workflow depuis le site "
         "du cabinet."},
        {5, "autre", "Ce type de site ne permet pas d'importer un workflow."},
    };
    for (const auto& [type, label, message] : cases) {
        SCOPED_TRACE(type);
        test::execute("delete from site");
        profile.ui().clear();
        SiteModel site{0, "Service", "transcription.example", "luc", "secret", type, true, false};
        site.idSite = siteRequest().addSite(site);
        siteRequest().updateSite(site);

        SiteListViewController list;
        ASSERT_EQ(list.rows().size(), 1u);
        EXPECT_EQ(list.rows()[0].typeLabel, label);
        std::optional<std::string> observed;
        list.setImportObserver(
            [&](SiteListViewController::ImportState, const std::string& text) { observed = text; });
        list.importSelectedSites();
        EXPECT_EQ(list.importState(), SiteListViewController::ImportState::Failed);
        EXPECT_EQ(observed, message);
        EXPECT_EQ(profile.ui().messages("banner"), std::vector<std::string>{message});
        EXPECT_EQ(authors(), before);
    }
}

} // namespace
} // namespace orvaneh
