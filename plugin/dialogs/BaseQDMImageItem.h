// An item that draws itself through an offscreen image, kept from one draw to the next while
// the item keeps its size.
#ifndef PLUGIN_DIALOGS_BASEQDMIMAGEITEM_H
#define PLUGIN_DIALOGS_BASEQDMIMAGEITEM_H

#include "BaseQDMItem.h"

class BaseQDMImageItem : public BaseQDMItem {
public:
  BaseQDMImageItem(IQDMItem item, void* owner, int32_t options);
  ~BaseQDMImageItem() override;
  void BaseDraw(IQDMDrawer drawer) override;
  // 1: draw through the image; a subclass answers 0 to draw directly.
  virtual int32_t UseImage();

  QDMImage fImage;
  int32_t fOptions; // handed to the host when the image is made
};

#endif
