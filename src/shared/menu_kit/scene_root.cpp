// The standard scene root of a menu mode and its screen fader.
#include "shared/menu_kit.h"

#include "engine/gfx.h"

// Prepares a menu scene from a copy's settings: buffers, a 320 by 240 display, a black layer, the
// root task and the fader.
ScreenFade* menuCreateFader(const MenuKitCopy* copy) {
    ScreenFade* fader = createScreenFade(copy->faderLayer);
    if (fader) fader->depth = copy->faderDepth;
    return fader;
}

void menuSceneFirstFrame(Task* scene, Task** children, const MenuKitCopy* copy) {
    GFX.funcs.reset();
    GFX.funcs.allocPrimBuffers(copy->primBufferSize);
    GFX.funcs.setDisplayMode(320, 240, 0, 0);
    RECT area = {0, 0, 320, 240};
    Layer* layer = GFX.funcs.createLayer(&area, copy->otShift, MENU_LAYER);
    if (layer) layer->setBgColor(layer, 0, 0, 0);
    // The root goes into the only child slot that menuCreateScene reserves, so a scene cannot hold
    // a second child.
    children[0] = copy->createRoot();
    scene->nextState(scene);
}

Task* menuCreateScene(TaskUpdate updateScene) { return createTask(updateScene, (int32_t)sizeof(Task), sizeof(Task*)); }
