// CKivMan: the manager behind the handle that most exports take. It owns the preview renderer
// and the bitmap store by value.
#pragma once

#include "bitmap_store.h"
#include "heap_object.h"
#include "preview_renderer.h"

class CKivMan : public zorbel::HeapObject {
 public:
  CKivMan(LPCWSTR first_folder, LPCWSTR second_folder, LPCWSTR owner_code);
  virtual ~CKivMan() = default;
  CKivMan(const CKivMan&) = delete;
  CKivMan& operator=(const CKivMan&) = delete;

  CBmpMan& preview() { return preview_; }
  CFileMan& store() { return store_; }
  bool preview_active() const { return preview_active_ != 0; }
  void set_preview_active(bool active) { preview_active_ = active ? 1 : 0; }
  const WCHAR* owner_code() const { return owner_code_; }

 private:
  CBmpMan preview_;
  CFileMan store_;
  LONG preview_active_ = 0;
  WCHAR owner_code_[6];
};
