#include "plugin/script/CMVExtras.h"

namespace CMV {
namespace {

// One object reference, released when the holder goes (a failed release is dropped).
struct ObjHold {
  MVObject o;
  ~ObjHold() {
    if (!o) return;
    MVObject obj = o;
    MI_DURING
    MV_ObjectDestroy(obj);
    MI_HANDLER
    MI_END_HANDLER
  }
};

} // namespace

Val docObject(PDDoc d) {
  MVObject o = tMVDocObjFromPDDoc<ValOp>(d);
  if (!o) throwInternalException(); // a document without a script object
  return Val(o);
}

Val newObject(Context const& c, char const* className) {
  ObjHold o{tMVObjectCreate<ValOp>(c.get(), LSBool(0), className, static_cast<MVObject>(nullptr))};
  if (!o.o) throwInternalException();
  return Val(o.o);
}

Val newObject(Context const& c, char const* className, Val prototype) {
  ObjHold p{iGetMVObjectFromVal(prototype)};
  ObjHold o{tMVObjectCreate<ValOp>(c.get(), LSBool(0), className, p.o)};
  if (!o.o) throwInternalException();
  return Val(o.o);
}

Val newArray(Context const& c) {
  return newObject(c, "Array");
}

} // namespace CMV
