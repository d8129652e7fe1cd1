#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

class ZpNode;

// What all that a world draws holds at once, for the whole world: the vertices its
// geometry nodes make (HALVORN_GEOMETRIES_LIMIT, default 4M, the most one node may make
// too) and its textures, four bytes a texel (HALVORN_TEXTURES_SIZE, default 64M). Many
// nodes each within their own bound, or many small images, must not fill memory together.
// What is built holds a claim for as long as it lives; a rebuild gives its old claim back
// first, so a node rebuilt for ever holds what it holds now. What passes a total is not
// built; the refusals are told on one line a kind for the world (tell, after a frame).
// Any thread.
class ZpDrawBudget : public std::enable_shared_from_this<ZpDrawBudget> {
public:
  enum class Kind { Geometry, Textures };
  static constexpr int64_t kDefaultVertices = 4000000;
  static constexpr uint64_t kDefaultTextureBytes = uint64_t{64} << 20;
  static char const* const kVerticesSetting;
  static char const* const kTexturesSetting;

  // An amount held against a budget, given back when the claim goes or is emptied.
  class Claim {
  public:
    Claim() = default;
    ~Claim() { giveBack(); }
    Claim(Claim const&) = delete;
    Claim& operator=(Claim const&) = delete;
    void giveBack();
    int64_t amount() const { return amount_; }

  private:
    friend class ZpDrawBudget;
    std::shared_ptr<ZpDrawBudget> budget_;
    Kind kind_ = Kind::Geometry;
    int64_t amount_ = 0;
  };

  // Whether amount more of kind fits; when it does, claim (given back first) holds it.
  bool claim(Kind kind, int64_t amount, Claim& claim);
  // Notes what claim refused, against the node at work (ZpNodeAtWork): what describes it
  // ("an Extrusion of 1000000 vertices") on the line that tells the first.
  void refuse(Kind kind, std::string const& what);
  // Notes a geometry node past the most one node may make (HALVORN_GEOMETRY_LIMIT), at work
  // as ZpNodeAtWork: true for the world's first, which its caller tells on a line of its
  // own; the others are counted, and told on one line for those met since the last (tell).
  bool refuseOneNode();
  // What a texture of width x height texels counts: four bytes a texel, what the back-end
  // keeps of any (it keeps the image's own components besides).
  static int64_t textureBytes(uint32_t width, uint32_t height) { return int64_t{width} * height * 4; }
  // Whether amount more of kind would fit now.
  bool fits(Kind kind, int64_t amount) const;
  // What kind holds now.
  int64_t held(Kind kind) const;
  // One warning for each kind refused since the world began, once a world.
  void tell();
  // A new world begins: what it refuses is told again.
  void newWorld();

private:
  struct Ledger {
    std::atomic<int64_t> held{0};
    std::unordered_set<ZpNode const*> refused;  // until told, under mutex_
    int64_t unnamed = 0;                        // refused for no node at work
    std::string first;    // what was refused first, and where
    bool told = false;
  };
  Ledger& ledger(Kind kind) { return kind == Kind::Geometry ? geometry_ : textures_; }
  Ledger const& ledger(Kind kind) const { return kind == Kind::Geometry ? geometry_ : textures_; }
  static int64_t limit(Kind kind);
  static int64_t count(Ledger const& book) { return static_cast<int64_t>(book.refused.size()) + book.unnamed; }

  Ledger geometry_;
  Ledger textures_;
  // Nodes each past the one-node limit: the first is told at once, the rest here; every
  // one met stays, as a refused node is asked again at each frame.
  Ledger oneNode_;
  int64_t oneNodeTold_ = 0;
  std::mutex mutex_;
};
