/*
 * Checks what AppDelegate::launch leaves behind: the canvas, the search paths, the plugins' set-up
 * and texts, and the running boot scene. Each test launches on the harness's backend, inside the
 * world that BootFixture prepares. Where texts matter, the order is fixed: override the language,
 * reload the strings, then launch, since the launch is what must bring the new texts to the
 * plugins. Those tests change the language back and reload the strings at their end, because both
 * are shared beyond the test.
 */
#include "src/app/AppDelegate.h"

#include "engine/platform/FileUtils.h"
#include "engine/platform/Language.h"
#include "engine/platform/View.h"
#include "engine/ui/Dialog.h"
#include "engine/ui/Toast.h"
#include "plugins/game_services/LocalGameServices.h"
#include "plugins/shell/PlatformShell.h"
#include "src/data/LocalizedStrings.h"
#include "src/app/BootLayer.h"
#include "tests/app/BootFixture.h"

namespace apptest {
namespace {

using AppDelegateTest = BootFixture;

TEST_F(AppDelegateTest, StartHookSetsUpTheCanvasAndThePluginsAndRunsTheBoot) {
    // The view is taken away, and the search paths and the statistics display get values that the
    // launch has to change, so the checks below cannot pass on what was there before.
    director()->setView(nullptr);
    engine::FileUtils::getInstance()->setSearchPaths({"strings", "sounds"});
    director()->setDisplayStats(true);
    AppDelegate app;

    ASSERT_TRUE(app.launch(harness.backend()));

    const engine::ContextAttributes& context = engine::View::getContextAttributes();
    EXPECT_EQ(context.red, 8);
    EXPECT_EQ(context.green, 8);
    EXPECT_EQ(context.blue, 8);
    EXPECT_EQ(context.alpha, 8);
    EXPECT_EQ(context.depth, 24);
    EXPECT_EQ(context.stencil, 8);
    EXPECT_EQ(context.multisamples, 0);

    engine::View* view = director()->getView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getName(), "pyrelith");
    EXPECT_EQ(view->getDesignResolutionSize(), (engine::Size{540, 960}));
    EXPECT_EQ(view->getResolutionPolicy(), engine::ResolutionPolicy::ShowAll);
    EXPECT_FLOAT_EQ(director()->getContentScaleFactor(), 5.0f / 6.0f);
    EXPECT_FALSE(director()->isDisplayStats());
    EXPECT_TRUE(engine::FileUtils::getInstance()->getSearchPaths().empty());

    // The fixture set this flag to false and QuietServices starts with false, so both true values
    // can only come from the launch.
    EXPECT_TRUE(plugins::ReviewPrompt::getGDPR());
    EXPECT_TRUE(services->gdpr);
    EXPECT_EQ(services->inits, 1);
    EXPECT_EQ(services->listener, PlayServicesListener::getInstance());

    engine::Scene* running = director()->getRunningScene();
    ASSERT_NE(running, nullptr);
    // One child exactly, asserted before it is indexed below.
    ASSERT_EQ(running->getChildrenCount(), 1u);
    EXPECT_NE(dynamic_cast<BootLayer*>(running->getChildren()[0]), nullptr);
}

TEST_F(AppDelegateTest, WithoutAStoreTheRatingPromptSaysThatNothingOpens) {
    for (const char* language : {"en", "fr"}) {
        SCOPED_TRACE(language);
        engine::Language::setOverride(language);
        LocalizedStrings::getInstance()->reload();
        // The flag is set before the launch and taken back straight after it, so it covers this
        // launch and not the ones that follow.
        AppDelegate::setStoreless(true);
        AppDelegate app;
        ASSERT_TRUE(app.launch(harness.backend()));
        AppDelegate::setStoreless(false);
        ASSERT_TRUE(plugins::ReviewPrompt::show());
        engine::ui::Dialog* review = engine::ui::Dialog::find(plugins::ReviewPrompt::dialogName);
        ASSERT_NE(review, nullptr);
        const std::string said = LocalizedStrings::getInstance()->get("review_prompt_web");
        EXPECT_EQ(review->getLines(), std::vector<std::string>{said});
        // Were both keys to give the same text, the check above could not tell the storeless
        // prompt from the normal one.
        EXPECT_NE(said, LocalizedStrings::getInstance()->get("review_prompt"));
        // Removed so that the next language's search finds its own dialog and not this one.
        review->removeFromParent();
    }
    engine::Language::setOverride("");
    LocalizedStrings::getInstance()->reload();
}

TEST_F(AppDelegateTest, StartHookKeepsAViewThatAlreadyExists) {
    // The same pointer must come back after the launch, yet with the design size applied: an
    // existing view is reused, not skipped.
    engine::View* existing = director()->getView();
    AppDelegate app;
    ASSERT_TRUE(app.launch(harness.backend()));
    EXPECT_EQ(director()->getView(), existing);
    EXPECT_EQ(existing->getDesignResolutionSize(), (engine::Size{540, 960}));
}

TEST_F(AppDelegateTest, ThePluginsScreensAndToastsSpeakTheAppsLanguage) {
    struct Case {
        const char* language;
        const char* copied;
        const char* reviewTitle;
        const char* close;
        const char* bestEver;
        const char* achievement;
    };
    // These texts are written out instead of looked up, so a wrong or missing translation fails
    // here. The checks further down that use LocalizedStrings only show that a plugin and the game
    // agree on a text.
    const Case cases[] = {
        {"en", "Copied to the clipboard", "Rate Pyrelith", "Close", "Best ever: 700", "Tank victory"},
        {"fr", "Copié dans le presse-papiers", "Noter Pyrelith", "Fermer", "Record absolu : 700",
         "Victoire au tank"},
        {"de", "In die Zwischenablage kopiert", "Pyrelith bewerten", "Schließen", "Bester aller Zeiten: 700",
         "Sieg mit dem Panzer"},
        {"es", "Copiado al portapapeles", "Valorar Pyrelith", "Cerrar", "Mejor de siempre: 700",
         "Victoria con el tanque"},
        {"it", "Copiato negli appunti", "Valuta Pyrelith", "Chiudi", "Record assoluto: 700",
         "Vittoria con il carro armato"},
        {"pt", "Copiado para a área de transferência", "Avaliar Pyrelith", "Fechar", "Melhor de sempre: 700",
         "Vitória com o tanque"},
    };
    // The local service is driven directly, beside the QuietServices that the fixture installed as
    // the backend, because this test needs a service that really keeps scores and achievements.
    plugins::LocalGameServices& local = plugins::GameServices::local();
    std::string title;
    std::vector<std::string> lines;
    local.reset();
    // Stores what would be shown instead of showing it. Both variables are captured by reference,
    // so they have to outlive every call of the presenter.
    local.setPresenter([&](const std::string& t, const std::vector<std::string>& l) {
        title = t;
        lines = l;
    });
    local.setLatency(0.0);
    ASSERT_TRUE(local.init());
    local.signIn(true);
    harness.stepFrames(2);
    // Recorded once, ahead of the loop, so each language presents the same data. The score of 700
    // stays far below beatTheScoreThreshold (100000) and does not earn an achievement of its own,
    // which would add a line to the list checked at the end.
    local.submitScore("leaderboard_high_scores", 700);
    local.unlockAchievement("achievement_bomb");
    harness.stepFrames(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        engine::Language::setOverride(c.language);
        LocalizedStrings::getInstance()->reload();
        // A new delegate is launched for each language while the local service keeps its score, so
        // only the texts differ from round to round.
        AppDelegate app;
        ASSERT_TRUE(app.launch(harness.backend()));

        plugins::PlatformShell::share("subject", "message", "title");
        EXPECT_EQ(engine::ui::Toast::currentText(), c.copied);
        ASSERT_TRUE(plugins::ReviewPrompt::show());
        engine::ui::Dialog* review = engine::ui::Dialog::find(plugins::ReviewPrompt::dialogName);
        ASSERT_NE(review, nullptr);
        EXPECT_EQ(review->getTitle(), c.reviewTitle);
        EXPECT_EQ(review->getLines(), std::vector<std::string>{LocalizedStrings::getInstance()->get("review_prompt")});
        review->removeFromParent();

        EXPECT_EQ(local.getTexts().close, c.close);
        local.showLeaderboard("leaderboard_high_scores");
        EXPECT_EQ(title, LocalizedStrings::getInstance()->get("leaderboard_high_scores"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.bestEver);
        local.showAchievements();
        EXPECT_EQ(title, LocalizedStrings::getInstance()->get("achievements"));
        // The whole list is compared, so an additional achievement fails as surely as a wrong
        // name.
        EXPECT_EQ(lines, std::vector<std::string>{c.achievement});
    }
    engine::Language::setOverride("");
    LocalizedStrings::getInstance()->reload();
    local.reset();
}

} // namespace
} // namespace apptest
