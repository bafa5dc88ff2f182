/*
 * Draws an item into an offscreen image and copies that to the screen, falling back to direct
 * drawing when the subclass declines the image or the host cannot supply one.
 */
#include "BaseQDMImageItem.h"

#include "plugin/shell/miFrame.h"

BaseQDMImageItem::BaseQDMImageItem(IQDMItem item, void* owner, int32_t options)
    : BaseQDMItem(item, owner), fImage(nullptr), fOptions(options) {}

// Runs before the base destructor, so the image goes before the item does.
BaseQDMImageItem::~BaseQDMImageItem() {
  volatile QDMImage image = fImage;
  fImage = nullptr;
  fOptions = 0;
  if (!image) return;
  MI_DURING
  if (getQDMImage()) QDMImage_Dispose(image);
  MI_HANDLER
  MI_END_HANDLER
}

int32_t BaseQDMImageItem::UseImage() {
  return 1;
}

void BaseQDMImageItem::BaseDraw(IQDMDrawer drawer) {
  if (!UseImage()) {
    Draw(drawer);
    return;
  }
  IQDMRect bounds{};
  QDMDrawer_GetBounds(drawer, &bounds);
  const int32_t width = bounds.right - bounds.left;
  const int32_t height = bounds.bottom - bounds.top;
  // Only the size counts: an item moved from left 10, right 110 to left 50, right 150 stays 100
  // wide and keeps its image, while one widened to 120 gets a new one.
  if (fImage && (QDMImage_Width(fImage) != width || QDMImage_Height(fImage) != height)) {
    QDMImage_Dispose(fImage);
    fImage = nullptr;
  }
  if (!fImage) fImage = QDMImage_Create(width, height, fOptions);
  if (!fImage) {
    Draw(drawer);
    return;
  }
  QDMDrawer imageDrawer = QDMImage_BeginDrawing(fImage);
  if (imageDrawer) {
    QDMDrawer_PrepareImageDrawer(imageDrawer, &bounds);
    Draw(IQDMDrawer(imageDrawer));
    QDMImage_EndDrawing(fImage);
  }
  QDMDrawer_DrawImage(drawer, fImage, LSPoint{0, 0});
  // Without an image drawer the image received nothing in this pass, so the item is drawn directly
  // on top.
  if (!imageDrawer) Draw(drawer);
}
