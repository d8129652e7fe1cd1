#pragma once

class ZpControlPanel;

// The view of one scene in one host window, as far as the application needs it now (its
// dashboard, for console lines). The view work replaces this with the full view.
class ZpView {
public:
  ZpView() = default;
  ZpView(const ZpView&) = delete;
  ZpView& operator=(const ZpView&) = delete;
  virtual ~ZpView() = default;

  // The view's dashboard; null when it has none.
  virtual ZpControlPanel* getControlPanel() const = 0;
};
