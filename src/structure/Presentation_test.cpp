/*
 * Checks the camera selector and the dialog fades in a real world driven frame by frame. The
 * fixture's loop, driver and world are shared by each test's scene loads, which take effect only
 * as the driver steps. The camera tests load two scenes that each hold a main camera, then unload
 * one to force a change of main camera. The dialog test counts frames exactly, at 18 frames for a
 * 0.3 second fade.
 */
#include <gtest/gtest.h>

#include "engine/core/FrameDriver.h"
#include "structure/CameraSelector.h"
#include "structure/DialogFade.h"

namespace oboro {
namespace {

class PresentationTest : public ::testing::Test {
protected:
    engine::FrameLoop loop;
    engine::DeterministicDriver driver{loop};
    engine::World world{loop};

    // Two scenes with a main camera each: unloading "Base" leaves "Backup".
    void RegisterCameraScenes()
    {
        const std::pair<const char*, const char*> scenes[] = {{"Base", "Main Camera"}, {"Backup", "Backup Camera"}};
        for (const auto& entry : scenes) {
            world.RegisterScene(entry.first, [camera = entry.second](engine::Scene& scene) {
                scene.CreateObject(camera).AddComponent<engine::Camera>().SetRole(engine::CameraRole::Main);
            });
        }
    }
};

TEST_F(PresentationTest, CameraSelectorFollowsTheMainCameraAndDropsSpareOnes)
{
    RegisterCameraScenes();
    world.RegisterScene("Menu", [](engine::Scene& scene) {
        engine::GameObject& root = scene.CreateObject("Menu");
        auto& canvas = root.AddComponent<engine::Canvas>();
        auto& spare = scene.CreateObject("Editing Camera").AddComponent<engine::Camera>();
        // The role keeps this camera from being a candidate for main, so only the selector's list
        // decides its fate.
        spare.SetRole(engine::CameraRole::Other);
        auto& selector = root.AddComponent<CameraSelector>();
        selector.canvases.push_back(&canvas);
        selector.disposeCameras.push_back(&spare);
    });
    world.LoadSceneAsync("Base", engine::LoadMode::Single);
    world.LoadSceneAsync("Backup", engine::LoadMode::Additive);
    world.LoadSceneAsync("Menu", engine::LoadMode::Additive);
    // The loads are only queued until the driver steps; these frames must also cover the
    // selector's Start and the removal of the spare camera.
    driver.Step(2);
    auto* canvas = world.FindObjectOfType<engine::Canvas>();
    ASSERT_NE(canvas, nullptr);
    engine::Camera* first = engine::Camera::Main();
    EXPECT_EQ(canvas->RenderCamera(), first);
    EXPECT_EQ(world.GetSceneByName("Menu")->RootObjects().size(), 1u);  // the spare camera is gone

    // The scene name is taken from whichever camera is main now, so this unload is certain to take
    // the main camera away.
    world.UnloadSceneAsync(first->Object().GetScene().Name());
    driver.Step(2);
    ASSERT_NE(engine::Camera::Main(), nullptr);
    EXPECT_EQ(canvas->RenderCamera(), engine::Camera::Main());
    EXPECT_EQ(engine::Camera::Main()->Object().Name(), "Backup Camera");
}

TEST_F(PresentationTest, CameraSelectorSkipsCanvasesAndSpareCamerasDestroyedSince)
{
    // A popup's canvas and a spare camera that was off at the start are
    // destroyed while the selector lives on; the next change of main camera
    // must leave them alone.
    RegisterCameraScenes();
    world.RegisterScene("Menu", [](engine::Scene& scene) {
        engine::GameObject& root = scene.CreateObject("Menu");
        auto& canvas = root.AddComponent<engine::Canvas>();
        auto& popup = root.CreateChild("Popup").AddComponent<engine::Canvas>();
        engine::GameObject& spareObject = scene.CreateObject("Editing Camera");
        auto& spare = spareObject.AddComponent<engine::Camera>();
        spare.SetRole(engine::CameraRole::Other);
        // Switched off so that it is still there after the selector's Start and the test can
        // destroy it itself.
        spareObject.SetActive(false);
        auto& selector = root.AddComponent<CameraSelector>();
        // The selector keeps both raw pointers in its lists after the popup is destroyed, which is
        // the state under test.
        selector.canvases = {&canvas, &popup};
        selector.disposeCameras.push_back(&spare);
    });
    world.LoadSceneAsync("Base", engine::LoadMode::Single);
    world.LoadSceneAsync("Backup", engine::LoadMode::Additive);
    world.LoadSceneAsync("Menu", engine::LoadMode::Additive);
    driver.Step(2);
    engine::Scene& menu = *world.GetSceneByName("Menu");
    engine::GameObject& root = *menu.RootObjects()[0];
    world.Destroy(*root.Find("Popup"));
    // The roots stand in creation order: 0 is the menu, 1 the editing camera.
    world.Destroy(*menu.RootObjects()[1]);
    driver.Step();  // both are freed at the end of this frame

    // Losing the main camera makes the selector go through its canvases again, now with one entry
    // destroyed.
    world.UnloadSceneAsync("Base");
    driver.Step(2);
    ASSERT_NE(engine::Camera::Main(), nullptr);
    EXPECT_EQ(engine::Camera::Main()->Object().Name(), "Backup Camera");
    EXPECT_EQ(root.GetComponent<engine::Canvas>()->RenderCamera(), engine::Camera::Main());
}

TEST_F(PresentationTest, DialogFadesInWaitsForABackdropTapAndFadesOut)
{
    world.RegisterScene("Dialog", [](engine::Scene& scene) {
        engine::GameObject& root = scene.CreateObject("Dialog");
        root.AddComponent<engine::CanvasGroup>();
        root.CreateChild("Back1").AddComponent<engine::Image>();
        root.CreateChild("Back2").AddComponent<engine::Image>();
    });
    world.LoadSceneAsync("Dialog", engine::LoadMode::Additive);
    driver.Step();
    engine::GameObject& root = *world.GetSceneByName("Dialog")->RootObjects()[0];
    auto& group = *root.GetComponent<engine::CanvasGroup>();
    // The fades need the controller only for its object's lifetime, so the canvas group can play
    // that part too.
    auto* controller = &group;
    std::vector<engine::Image*> backs = {root.Find("Back1")->GetComponent<engine::Image>(),
                                         root.Find("Back2")->GetComponent<engine::Image>()};
    std::vector<std::string> steps;
    auto dialog = engine::Async([&]() -> engine::Task<> {
        co_await DialogFade::Open(*controller, group, 0.3f);
        steps.push_back("open");
        co_await DialogFade::WaitForBackdrop(backs);
        steps.push_back("tapped");
        co_await DialogFade::Close(*controller, group, 0.3f);
    });
    // Nine of the fade's 18 frames are 0.15 of 0.3 seconds, and a linear fade is then at 0.5.
    driver.Step(9);
    EXPECT_NEAR(group.Alpha(), 0.5f, 1e-4);
    driver.Step(9);
    EXPECT_FLOAT_EQ(group.Alpha(), 1);
    EXPECT_EQ(steps, std::vector<std::string>{"open"});
    // The second image is tapped to show that the wait is not tied to the first. The click resumes
    // the coroutine before it returns, so "tapped" is recorded without a step.
    backs[1]->NotifyPointerClick();
    EXPECT_EQ(steps.back(), "tapped");
    // Close began inside the click, so its whole 18 frames are still to run.
    EXPECT_EQ(driver.RunUntilDone(dialog), 18);
    EXPECT_FLOAT_EQ(group.Alpha(), 0);
}

}  // namespace
}  // namespace oboro
