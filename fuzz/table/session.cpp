// The table fuzzer's driver for one input: decodes the operations one by
// one, runs each on the library's tables and on the reference model, and
// compares the results and the ledger after every step.
#include "session.h"

#include "check.h"
#include "reference_model.h"
#include "watched_frees.h"

#include <RDMUtils.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tablefuzz {

namespace {

// A table of the library beside the model of the underlying table it uses.
template <class Table>
struct Slot {
  std::optional<Table> table;
  std::shared_ptr<ModelTable> model;

  bool Open() const { return table.has_value(); }
};

// One input's run.
class Session {
public:
  explicit Session(Input& input) : input_(input) {
    OpenString(strings_[0]);
    OpenString(strings_[1]);
    OpenInternal(internals_[0]);
    OpenPointer(pointers_[0]);
  }

  void Run() {
    constexpr int kMostOperations = 300;
    for (currentStep = 0; currentStep < kMostOperations && !input_.Exhausted(); ++currentStep) {
      Step();
      VerifyLookBacks();
      ledger_.Verify();
    }
    Finish();
  }

private:
  static constexpr std::size_t kStringSlots = 4;
  // Entries without a key are never replaced, so Clones back and forth
  // between two tables double them, and a few dozen such Clones would spend
  // the whole run on one input; a Clone that could pass this is skipped.
  static constexpr std::size_t kMostEntriesAfterClone = 512;
  static constexpr std::size_t kInternalSlots = 3;
  static constexpr std::size_t kPointerSlots = 2;

  using StringTable = QELRDMUnicodeStringHashtable;
  using InternalTable = QELRDMInternalUnicodeStringHashtable;
  using StringSlot = Slot<StringTable>;
  using InternalSlot = Slot<InternalTable>;

  struct PointerSlot {
    std::optional<QELRDMPointerHashtable> table;
    ModelTable model;
    bool Open() const { return table.has_value(); }
  };

  // A value to store, as the library is handed it and as the model records it.
  struct Value {
    void* object = nullptr;
    Hold hold = Hold::kNothing;
    std::optional<Units> text;

    bool HasObject() const { return hold == Hold::kCopy || object != nullptr; }
  };

  enum class Op {
    kStringPutString,
    kStringPutStringPointers,
    kStringPutIUnknown,
    kStringPutIUnknownPointer,
    kStringInsert,
    kStringInsertStoredOrNull,
    kStringGetString,
    kStringGetIUnknown,
    kStringContainsKey,
    kStringRemoveKey,
    kStringKeys,
    kStringClone,
    kStringClear,
    kStringOpen,
    kStringCopy,
    kStringAssign,
    kStringClose,
    kInternalPutString,
    kInternalPutStringPointers,
    kInternalPutIUnknown,
    kInternalPutIUnknownPointer,
    kInternalPutPointer,
    kInternalPutPointerPointers,
    kInternalGetString,
    kInternalGetPointer,
    kInternalGetIUnknown,
    kInternalGetPointerAt,
    kInternalWalk,
    kInternalContainsKey,
    kInternalRemoveKey,
    kInternalClear,
    kInternalOpen,
    kInternalCopy,
    kInternalAssign,
    kInternalClose,
    kPointerPutPointer,
    kPointerPutIUnknown,
    kPointerPutString,
    kPointerPutStringPointer,
    kPointerGetPointer,
    kPointerGetIUnknown,
    kPointerGetString,
    kPointerContainsKey,
    kPointerRemoveKey,
    kPointerClear,
    kPointerOpen,
    kPointerClose,
    kArmLookBack,
    kCount
  };

  void Step() {
    switch (static_cast<Op>(input_.Pick(static_cast<std::size_t>(Op::kCount)))) {
      case Op::kStringPutString: return PutString(PickString());
      case Op::kStringPutStringPointers: return PutStringPointers(PickString());
      case Op::kStringPutIUnknown: return PutIUnknown(PickString(), false);
      case Op::kStringPutIUnknownPointer: return PutIUnknown(PickString(), true);
      case Op::kStringInsert: return StringInsert();
      case Op::kStringInsertStoredOrNull: return StringInsertStoredOrNull();
      case Op::kStringGetString: return GetString(PickString());
      case Op::kStringGetIUnknown: return GetIUnknown(PickString());
      case Op::kStringContainsKey: return ContainsKey(PickString());
      case Op::kStringRemoveKey: return RemoveKey(PickString());
      case Op::kStringKeys: return StringKeys();
      case Op::kStringClone: return StringClone();
      case Op::kStringClear: return Clear(PickString());
      case Op::kStringOpen: return OpenString(PickString());
      case Op::kStringCopy: return Copy(strings_);
      case Op::kStringAssign: return Assign(strings_);
      case Op::kStringClose: return CloseTable(PickString());
      case Op::kInternalPutString: return PutString(PickInternal());
      case Op::kInternalPutStringPointers: return PutStringPointers(PickInternal());
      case Op::kInternalPutIUnknown: return PutIUnknown(PickInternal(), false);
      case Op::kInternalPutIUnknownPointer: return PutIUnknown(PickInternal(), true);
      case Op::kInternalPutPointer: return InternalPutPointer(false);
      case Op::kInternalPutPointerPointers: return InternalPutPointer(true);
      case Op::kInternalGetString: return GetString(PickInternal());
      case Op::kInternalGetPointer: return InternalGetPointer();
      case Op::kInternalGetIUnknown: return GetIUnknown(PickInternal());
      case Op::kInternalGetPointerAt: return InternalGetPointerAt();
      case Op::kInternalWalk: return InternalWalk();
      case Op::kInternalContainsKey: return ContainsKey(PickInternal());
      case Op::kInternalRemoveKey: return RemoveKey(PickInternal());
      case Op::kInternalClear: return Clear(PickInternal());
      case Op::kInternalOpen: return OpenInternal(PickInternal());
      case Op::kInternalCopy: return Copy(internals_);
      case Op::kInternalAssign: return Assign(internals_);
      case Op::kInternalClose: return CloseTable(PickInternal());
      case Op::kPointerPutPointer: return PointerPutPointer();
      case Op::kPointerPutIUnknown: return PointerPutIUnknown();
      case Op::kPointerPutString: return PointerPutString(false);
      case Op::kPointerPutStringPointer: return PointerPutString(true);
      case Op::kPointerGetPointer: return PointerGet(0);
      case Op::kPointerGetIUnknown: return PointerGet(1);
      case Op::kPointerGetString: return PointerGet(2);
      case Op::kPointerContainsKey: return PointerGet(3);
      case Op::kPointerRemoveKey: return PointerRemoveKey();
      case Op::kPointerClear: return PointerClear();
      case Op::kPointerOpen: return OpenPointer(PickPointer());
      case Op::kPointerClose: return PointerClose();
      case Op::kArmLookBack: return ArmLookBack();
      case Op::kCount: break;
    }
  }

  // --- Choices read from the input --------------------------------------

  StringSlot& PickString() { return strings_[input_.Pick(kStringSlots)]; }
  InternalSlot& PickInternal() { return internals_[input_.Pick(kInternalSlots)]; }
  PointerSlot& PickPointer() { return pointers_[input_.Pick(kPointerSlots)]; }
  int PickMode() { return kModes[input_.Pick(std::size(kModes))]; }

  PoolObject* PickCounted() { return pool->counted[input_.Pick(kCounted)]; }
  // Any pool address: what a table may borrow whatever it is.
  void* PickPoolAddress() { return pool->all[input_.Pick(pool->all.size())]; }

  void* NewWatchedBlock() {
    const std::size_t size = kBlockSizes[input_.Pick(std::size(kBlockSizes))];
    if (size == kOddBlockSize) {
      watch::MakeNextAllocationOdd();
    }
    void* block = ::operator new(size);
    watch::Start(block);
    return block;
  }

  // A value for a pointer stored with `mode`: a new block handed over (0), a
  // counted object (1), or any pool address (other modes); null now and then.
  Value PickPointerValue(int mode) {
    Value value;
    if (input_.Rarely()) {
      return value;
    }
    if (mode == QELRDMOwnershipOwned) {
      value.object = NewWatchedBlock();
      value.hold = Hold::kWatched;
    } else if (mode == QELRDMOwnershipCounted) {
      value.object = AsStored(PickCounted());
      value.hold = Hold::kReference;
    } else {
      value.object = PickPoolAddress();
    }
    return value;
  }

  // What `stored` holds with mode 0 as its key or its value, handed again.
  static Value SameBlock(const ModelEntry& stored, bool key) {
    Value value;
    value.object = key ? stored.keyAddress : stored.object;
    value.hold = Hold::kWatched;
    value.text = key ? std::nullopt : stored.text;
    return value;
  }

  // Now and then the block that `stored` holds with mode 0 (its key or its
  // value), handed again with mode 0 (`allowed`) by a caller putting it under
  // the same key: the replacement must pass it on, not free it. Reads the
  // input only when that is possible.
  std::optional<Value> HandedAgain(const ModelEntry* stored, bool key, bool allowed) {
    if (!allowed || stored == nullptr ||
        (key ? stored->keyHold : stored->objectHold) != Hold::kWatched || !input_.Rarely()) {
      return std::nullopt;
    }
    return SameBlock(*stored, key);
  }

  // --- Opening, copying, assigning and closing tables ------------------------

  template <class Table>
  void Open(Slot<Table>& slot) {
    Close(slot);
    const Chosen name = ChooseText(input_);
    slot.table.emplace(name.string, kSizeHints[input_.Pick(std::size(kSizeHints))]);
    slot.model = std::make_shared<ModelTable>();
  }
  void OpenString(StringSlot& slot) {
    currentOperation = "open string table";
    Open(slot);
  }
  void OpenInternal(InternalSlot& slot) {
    currentOperation = "open internal table";
    Open(slot);
  }

  template <class Table>
  void CloseTable(Slot<Table>& slot) {
    currentOperation = "close table";
    Close(slot);
  }

  // While the last sharer leaves, the table has no underlying table any
  // more: a release that looks back into it finds it empty.
  template <class Table>
  void Close(Slot<Table>& slot) {
    if (slot.Open()) {
      LeaveModel(std::move(slot.model), ledger_);
      slot.table.reset();
      DisarmIfLookingInto(&slot);
    }
  }

  // The copy constructor, into another slot or into a copy that dies at once.
  template <class Table, std::size_t N>
  void Copy(std::array<Slot<Table>, N>& slots) {
    currentOperation = "copy table";
    Slot<Table>& source = slots[input_.Pick(N)];
    Slot<Table>& target = slots[input_.Pick(N)];
    if (!source.Open()) {
      return;
    }
    if (&source == &target) {
      const Table copy(*source.table);
      return;  // the source still shares the table: destroying the copy releases nothing
    }
    Close(target);
    target.table.emplace(*source.table);
    target.model = source.model;
  }

  // Copy assignment, self-assignment included. The target shares the
  // source's table before it leaves its former one: a release the leaving
  // causes finds the target as it now is.
  template <class Table, std::size_t N>
  void Assign(std::array<Slot<Table>, N>& slots) {
    currentOperation = "assign table";
    Slot<Table>& source = slots[input_.Pick(N)];
    Slot<Table>& target = slots[input_.Pick(N)];
    if (!source.Open() || !target.Open()) {
      return;
    }
    if (target.model != source.model) {
      LeaveModel(std::exchange(target.model, source.model), ledger_);
    }
    Table& assigned = *target.table;
    assigned = *source.table;
  }

  // --- Operations both string-keyed tables have -------------------------------

  template <class Table>
  void PutString(Slot<Table>& slot) {
    currentOperation = "PutString";
    const Chosen key = ChooseText(input_);
    Chosen value = ChooseText(input_);  // the internal table's PutString takes it non-const
    if (!slot.Open()) {
      return;
    }
    ModelEntry entry;
    entry.key = key.units;
    entry.objectHold = Hold::kCopy;
    entry.text = value.units;
    entry.ownership = QELRDMOwnershipOwned;
    Store(*slot.model, entry, ledger_);
    slot.table->PutString(key.string, value.string);
  }

  template <class Table>
  void PutStringPointers(Slot<Table>& slot) {
    currentOperation = "PutString(pointers)";
    const bool nullKey = input_.Rarely();
    const bool nullValue = input_.Rarely();
    const Chosen key = ChooseText(input_);
    const Chosen value = ChooseText(input_);
    if (!slot.Open()) {
      return;
    }
    if (!nullKey) {
      ModelEntry entry;
      entry.key = key.units;
      if (!nullValue) {
        entry.objectHold = Hold::kCopy;
        entry.text = value.units;
        entry.ownership = QELRDMOwnershipOwned;
      }
      Store(*slot.model, entry, ledger_);
    }
    slot.table->PutString(nullKey ? nullptr : &key.string, nullValue ? nullptr : &value.string);
  }

  template <class Table>
  void PutIUnknown(Slot<Table>& slot, bool pointerForm) {
    currentOperation = pointerForm ? "PutIUnknown(pointer)" : "PutIUnknown";
    const bool nullKey = pointerForm && input_.Rarely();
    const Chosen key = ChooseText(input_);
    PoolObject* object = input_.Rarely() ? nullptr : PickCounted();
    if (!slot.Open()) {
      return;
    }
    ModelEntry entry;
    entry.key = key.units;
    if (object != nullptr) {
      entry.object = AsStored(object);
      entry.objectHold = Hold::kReference;
      entry.kind = 1;
      entry.ownership = QELRDMOwnershipCounted;
    }
    if (!nullKey) {
      ledger_.Take(entry);
      Store(*slot.model, entry, ledger_);
    }
    if (pointerForm) {
      slot.table->PutIUnknown(nullKey ? nullptr : &key.string, object);
    } else {
      slot.table->PutIUnknown(key.string, object);
    }
  }

  template <class Table>
  void GetString(Slot<Table>& slot) {
    currentOperation = "GetString";
    const Chosen key = ChooseText(input_);
    if (!slot.Open()) {
      return;
    }
    QELUnicodeString out("left over from before");
    slot.table->GetString(key.string, out);
    CheckText(EntryWithKey(*slot.model, key.units), out);
  }

  template <class Table>
  void GetIUnknown(Slot<Table>& slot) {
    currentOperation = "GetIUnknown";
    const Chosen key = ChooseText(input_);
    if (!slot.Open()) {
      return;
    }
    QELBaseUnknown* out = pool->counted[0];
    slot.table->GetIUnknown(key.string, out);
    CheckValue(EntryWithKey(*slot.model, key.units), out, "GetIUnknown");
  }

  template <class Table>
  void ContainsKey(Slot<Table>& slot) {
    currentOperation = "ContainsKey";
    const Chosen key = ChooseText(input_);
    if (!slot.Open()) {
      return;
    }
    const unsigned char expected = EntryWithKey(*slot.model, key.units) != nullptr ? 1 : 0;
    CHECK(slot.table->ContainsKey(key.string) == expected, "ContainsKey should answer %d",
          expected);
  }

  template <class Table>
  void RemoveKey(Slot<Table>& slot) {
    currentOperation = "RemoveKey";
    const Chosen key = ChooseText(input_);
    if (!slot.Open()) {
      return;
    }
    Erase(*slot.model, key.units, ledger_);
    slot.table->RemoveKey(key.string);
  }

  template <class Table>
  void Clear(Slot<Table>& slot) {
    currentOperation = "Clear";
    if (!slot.Open()) {
      return;
    }
    ClearModel(*slot.model, ledger_);
    slot.table->Clear();
  }

  // --- The string-keyed table -------------------------------------------------

  // A value for an entry the caller builds, fitting its kind and mode: a kind
  // 0 value is read as a string (except with mode -1), so it must be one.
  Value PickEntryValue(int kind, int mode) {
    if (mode == QELRDMOwnershipNone) {
      Value value;
      value.object = input_.Rarely() ? nullptr : PickPoolAddress();
      return value;
    }
    if (kind != 0) {
      return PickPointerValue(mode);
    }
    Value value;
    if (input_.Rarely()) {
      return value;
    }
    if (mode == QELRDMOwnershipOwned) {
      const Chosen text = ChooseText(input_);
      value.object = new QELUnicodeString(text.string);
      watch::Start(value.object);
      value.hold = Hold::kWatched;
      value.text = text.units;
    } else {
      const std::size_t which = input_.Pick(kBorrowedStrings);
      value.object = pool->strings[which];
      value.text = pool->stringUnits[which];
    }
    return value;
  }

  void StringInsert() {
    currentOperation = "Insert";
    StringSlot& slot = PickString();
    const bool nullKey = input_.Rarely();
    const bool keyOnly = input_.Rarely();
    const Chosen key = ChooseText(input_);
    int kind = kKinds[input_.Pick(std::size(kKinds))];
    const int mode = PickMode();
    if (kind == 0 && mode == QELRDMOwnershipCounted) {
      kind = 1;  // a counted object is no string
    }
    if (!slot.Open()) {
      return;
    }
    const QELUnicodeString* keyPointer = nullKey ? nullptr : &key.string;
    ModelEntry entry;
    if (!nullKey) {
      entry.key = key.units;
    }
    QELRDMUnicodeStringHashtableItem* item = nullptr;
    if (keyOnly) {
      item = new QELRDMUnicodeStringHashtableItem(keyPointer);
    } else {
      const ModelEntry* stored = nullKey ? nullptr : EntryWithKey(*slot.model, key.units);
      const bool sameKind = stored != nullptr && (stored->kind == 0) == (kind == 0);
      const std::optional<Value> again =
          HandedAgain(stored, false, mode == QELRDMOwnershipOwned && sameKind);
      const Value value = again ? *again : PickEntryValue(kind, mode);
      entry.object = value.object;
      entry.objectHold = value.hold;
      entry.text = value.text;
      entry.kind = kind;
      entry.ownership = mode;
      ledger_.Take(entry);  // the entry's constructor takes the reference
      item = new QELRDMUnicodeStringHashtableItem(keyPointer, value.object, kind, mode);
    }
    watch::Start(item);
    entry.entryAddress = item;
    Store(*slot.model, entry, ledger_);
    slot.table->Insert(item);
  }

  // Insert of a null entry, or of an entry the table already stores (one
  // the caller built, with or without a key): neither changes anything.
  void StringInsertStoredOrNull() {
    currentOperation = "Insert(stored or null)";
    StringSlot& slot = PickString();
    const std::size_t choice = input_.Byte();
    if (!slot.Open()) {
      return;
    }
    std::vector<void*> stored{nullptr};
    for (const ModelEntry& entry : slot.model->entries) {
      if (entry.entryAddress != nullptr) {
        stored.push_back(entry.entryAddress);
      }
    }
    slot.table->Insert(
        static_cast<QELRDMUnicodeStringHashtableItem*>(stored[choice % stored.size()]));
  }

  void StringKeys() {
    currentOperation = "Keys";
    StringSlot& slot = PickString();
    const std::size_t already = input_.Pick(3);
    if (!slot.Open()) {
      return;
    }
    QELListValQELUnicodeString list;
    for (std::size_t i = 0; i < already; ++i) {
      list.Append(u"already listed");
    }
    slot.table->Keys(list);
    std::vector<Units> listed;
    for (int i = 0; i < list.GetSize(); ++i) {
      listed.push_back(UnitsOf(list.GetAt(i)));
    }
    std::vector<Units> expected(already, u"already listed");
    for (const ModelEntry& entry : slot.model->entries) {
      if (entry.key) {
        expected.push_back(*entry.key);
      }
    }
    CHECK(listed.size() == expected.size(), "Keys listed %zu, the model %zu", listed.size(),
          expected.size());
    CHECK(std::equal(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(already),
                     expected.begin()),
          "Keys changed what the list held");
    std::sort(listed.begin() + static_cast<std::ptrdiff_t>(already), listed.end());
    std::sort(expected.begin() + static_cast<std::ptrdiff_t>(already), expected.end());
    CHECK(listed == expected, "Keys listed other keys than the model's");
  }

  // What a clone of `entry` is (QELRDMUnicodeStringHashtableItem::Clone), or
  // nothing for an owned block, which cannot be cloned.
  static std::optional<ModelEntry> CloneOf(const ModelEntry& entry) {
    ModelEntry clone;
    clone.key = entry.key;
    clone.kind = entry.kind;
    clone.ownership = entry.ownership;
    clone.text = entry.text;
    if (entry.ownership == QELRDMOwnershipOwned && entry.HasValue()) {
      if (entry.kind != 0) {
        return std::nullopt;
      }
      clone.objectHold = Hold::kCopy;
      return clone;
    }
    clone.object = entry.object;
    if (entry.ownership == QELRDMOwnershipCounted && entry.object != nullptr) {
      clone.objectHold = Hold::kReference;
    }
    return clone;
  }

  void StringClone() {
    currentOperation = "Clone";
    StringSlot& source = PickString();
    StringSlot& target = PickString();
    if (!source.Open() || !target.Open() ||
        source.model->entries.size() + target.model->entries.size() > kMostEntriesAfterClone) {
      return;
    }
    // Into its own table (itself or a copy) an entry without a key, which
    // would be stored beside itself, is not cloned.
    const bool intoItsOwnTable = source.model == target.model;
    std::vector<ModelEntry> clones;
    int uncloned = 0;
    for (const ModelEntry& entry : source.model->entries) {
      if (intoItsOwnTable && !entry.key) {
        continue;
      }
      if (std::optional<ModelEntry> clone = CloneOf(entry)) {
        clones.push_back(std::move(*clone));
      } else {
        ++uncloned;
      }
    }
    for (const ModelEntry& clone : clones) {
      ledger_.Take(clone);
    }
    ledger_.ExpectFatalReports(uncloned);
    // Every clone is in before the first displaced entry is destroyed.
    std::vector<ModelEntry> displaced;
    for (ModelEntry& clone : clones) {
      if (std::optional<ModelEntry> entry = Replace(*target.model, std::move(clone))) {
        displaced.push_back(std::move(*entry));
      }
    }
    for (const ModelEntry& entry : displaced) {
      ledger_.Destroy(entry);
    }
    source.table->Clone(*target.table);
  }

  // --- The internal table -------------------------------------------------------

  void InternalPutPointer(bool pointerForm) {
    currentOperation = pointerForm ? "PutPointer(pointer)" : "PutPointer";
    InternalSlot& slot = PickInternal();
    const bool nullKey = pointerForm && input_.Rarely();
    const Chosen key = ChooseText(input_);
    const int mode = PickMode();
    if (!slot.Open()) {
      return;
    }
    const std::optional<Value> again =
        HandedAgain(nullKey ? nullptr : EntryWithKey(*slot.model, key.units), false,
                    mode == QELRDMOwnershipOwned);
    const Value value = again ? *again : PickPointerValue(mode);
    ModelEntry entry;
    entry.key = key.units;
    if (value.object != nullptr) {
      entry.object = value.object;
      entry.objectHold = value.hold;
      entry.ownership = mode;
    }
    if (!nullKey) {
      ledger_.Take(entry);
      Store(*slot.model, entry, ledger_);
    }
    if (pointerForm) {
      slot.table->PutPointer(nullKey ? nullptr : &key.string, value.object, mode);
    } else {
      slot.table->PutPointer(key.string, value.object, mode);
    }
    if (nullKey && value.hold == Hold::kWatched) {
      // Nothing was stored: the block is still the caller's.
      ledger_.ExpectFree(value.object);
      ::operator delete(value.object);
    }
  }

  void InternalGetPointer() {
    currentOperation = "GetPointer(key)";
    InternalSlot& slot = PickInternal();
    const Chosen key = ChooseText(input_);
    if (!slot.Open()) {
      return;
    }
    void* out = pool->blocks[0];
    slot.table->GetPointer(key.string, out);
    CheckValue(EntryWithKey(*slot.model, key.units), out, "GetPointer");
  }

  void InternalGetPointerAt() {
    currentOperation = "GetPointer(position)";
    InternalSlot& slot = PickInternal();
    const std::size_t choice = input_.Pick(8);
    if (!slot.Open()) {
      return;
    }
    const auto size = static_cast<int>(slot.model->entries.size());
    const int positions[] = {-1, INT_MIN, INT_MAX, size, size + 1, 0, size - 1, size / 2};
    const int position = positions[choice];
    void* out = pool->blocks[0];
    slot.table->GetPointer(position, out);
    if (position < 0 || position >= size) {
      CHECK(out == nullptr, "GetPointer(%d) of %d entries answered %p", position, size, out);
      return;
    }
    const bool known = std::any_of(
        slot.model->entries.begin(), slot.model->entries.end(), [out](const ModelEntry& entry) {
          return entry.objectHold == Hold::kCopy ? IsCopyAddress(out) : entry.object == out;
        });
    CHECK(known, "GetPointer(%d) answered %p, no entry's value", position, out);
  }

  // Walking positions 0 to Size() - 1 meets every entry's value once.
  void InternalWalk() {
    currentOperation = "walk by position";
    InternalSlot& slot = PickInternal();
    if (!slot.Open()) {
      return;
    }
    const int size = slot.table->Size();
    CHECK(size == static_cast<int>(slot.model->entries.size()), "Size %d, the model %zu", size,
          slot.model->entries.size());
    std::vector<void*> values;
    for (int position = 0; position < size; ++position) {
      void* out = pool->blocks[0];
      slot.table->GetPointer(position, out);
      values.push_back(out);
    }
    std::size_t copies = 0;
    for (const ModelEntry& entry : slot.model->entries) {
      if (entry.objectHold == Hold::kCopy) {
        ++copies;
        continue;
      }
      const auto found = std::find(values.begin(), values.end(), entry.object);
      CHECK(found != values.end(), "no position holds the value %p", entry.object);
      values.erase(found);
    }
    CHECK(values.size() == copies, "%zu positions left for %zu string copies", values.size(),
          copies);
    std::sort(values.begin(), values.end());
    CHECK(std::adjacent_find(values.begin(), values.end()) == values.end(),
          "two positions hold one string copy");
    for (void* value : values) {
      CHECK(IsCopyAddress(value), "position value %p is no string copy", value);
    }
  }

  // --- The pointer-keyed table ------------------------------------------------------

  void OpenPointer(PointerSlot& slot) {
    currentOperation = "open pointer table";
    ClosePointer(slot);
    const int size = kSizeHints[input_.Pick(std::size(kSizeHints))];
    switch (input_.Pick(3)) {
      case 0: slot.table.emplace(size); break;
      case 1: slot.table.emplace("pointers", size); break;
      default:
        slot.table.emplace(size);
        slot.table->Init_Name(ChooseText(input_).string);
        break;
    }
  }

  // The destructor clears until nothing is left: what a release stores
  // meanwhile goes too.
  void ClosePointer(PointerSlot& slot) {
    if (slot.Open()) {
      while (!slot.model.entries.empty()) {
        ClearModel(slot.model, ledger_);
      }
      slot.table.reset();
      DisarmIfLookingInto(&slot);
    }
  }

  void PointerClose() {
    currentOperation = "close pointer table";
    ClosePointer(PickPointer());
  }

  // A key to store with `mode`, as for values; null now and then.
  // With mode 0, now and then a block already stored as a key with mode 0.
  Value PickPointerKey(const PointerSlot& slot, int mode) {
    if (mode == QELRDMOwnershipOwned) {
      std::vector<const ModelEntry*> owned;
      for (const ModelEntry& entry : slot.model.entries) {
        if (entry.keyHold == Hold::kWatched) {
          owned.push_back(&entry);
        }
      }
      if (!owned.empty() && input_.Rarely()) {
        return SameBlock(*owned[input_.Pick(owned.size())], true);
      }
    }
    return PickPointerValue(mode);
  }

  // A key to look up: null, a pool address, or a block stored as a key.
  void* PickLookupKey(const PointerSlot& slot) {
    std::vector<void*> keys{nullptr};
    keys.insert(keys.end(), pool->all.begin(), pool->all.end());
    for (const ModelEntry& entry : slot.model.entries) {
      if (entry.keyHold == Hold::kWatched) {
        keys.push_back(entry.keyAddress);
      }
    }
    return keys[input_.Pick(keys.size())];
  }

  void StorePointerEntry(PointerSlot& slot, const Value& key, const Value& value, int valueMode) {
    ModelEntry entry;
    entry.keyAddress = key.object;
    entry.keyHold = key.hold;
    if (value.HasObject()) {
      entry.object = value.object;
      entry.objectHold = value.hold;
      entry.text = value.text;
      entry.ownership = valueMode;
    }
    ledger_.Take(entry);
    Store(slot.model, entry, ledger_);
  }

  void PointerPutPointer() {
    currentOperation = "PutPointer";
    PointerSlot& slot = PickPointer();
    const int keyMode = PickMode();
    const int valueMode = PickMode();
    if (!slot.Open()) {
      return;
    }
    const Value key = PickPointerKey(slot, keyMode);
    const std::optional<Value> again =
        HandedAgain(EntryWithKey(slot.model, key.object), false, valueMode == QELRDMOwnershipOwned);
    const Value value = again ? *again : PickPointerValue(valueMode);
    StorePointerEntry(slot, key, value, valueMode);
    slot.table->PutPointer(key.object, keyMode, value.object, valueMode);
  }

  void PointerPutIUnknown() {
    currentOperation = "PutIUnknown";
    PointerSlot& slot = PickPointer();
    const int keyMode = PickMode();
    if (!slot.Open()) {
      return;
    }
    const Value key = PickPointerKey(slot, keyMode);
    const Value value = PickPointerValue(QELRDMOwnershipCounted);
    StorePointerEntry(slot, key, value, QELRDMOwnershipCounted);
    slot.table->PutIUnknown(key.object, keyMode, static_cast<QELBaseUnknown*>(value.object));
  }

  void PointerPutString(bool pointerForm) {
    currentOperation = pointerForm ? "PutString(pointer)" : "PutString";
    PointerSlot& slot = PickPointer();
    const int keyMode = PickMode();
    const bool nullValue = pointerForm && input_.Rarely();
    const Chosen text = ChooseText(input_);
    if (!slot.Open()) {
      return;
    }
    const Value key = PickPointerKey(slot, keyMode);
    Value value;
    if (!nullValue) {
      value.hold = Hold::kCopy;
      value.text = text.units;
    }
    StorePointerEntry(slot, key, value, QELRDMOwnershipOwned);
    if (pointerForm) {
      slot.table->PutString(key.object, keyMode, nullValue ? nullptr : &text.string);
    } else {
      slot.table->PutString(key.object, keyMode, text.string);
    }
  }

  // GetPointer (0), GetIUnknown (1), GetString (2) or ContainsKey (3).
  void PointerGet(int getter) {
    currentOperation = "pointer table lookup";
    PointerSlot& slot = PickPointer();
    if (!slot.Open()) {
      return;
    }
    void* key = PickLookupKey(slot);
    const ModelEntry* expected = EntryWithKey(slot.model, key);
    switch (getter) {
      case 0: {
        void* out = pool->blocks[1];
        slot.table->GetPointer(key, out);
        CheckValue(expected, out, "GetPointer");
        break;
      }
      case 1: {
        QELBaseUnknown* out = pool->counted[1];
        slot.table->GetIUnknown(key, out);
        CheckValue(expected, out, "GetIUnknown");
        break;
      }
      case 2: {
        QELUnicodeString out("left over from before");
        slot.table->GetString(key, out);
        CheckText(expected, out);
        break;
      }
      default:
        CHECK(slot.table->ContainsKey(key) == (expected != nullptr ? 1 : 0),
              "ContainsKey(%p) is wrong", key);
        break;
    }
  }

  void PointerRemoveKey() {
    currentOperation = "RemoveKey";
    PointerSlot& slot = PickPointer();
    if (!slot.Open()) {
      return;
    }
    void* key = PickLookupKey(slot);
    Erase(slot.model, key, ledger_);
    slot.table->RemoveKey(key);
  }

  void PointerClear() {
    currentOperation = "Clear";
    PointerSlot& slot = PickPointer();
    if (slot.Open()) {
      ClearModel(slot.model, ledger_);
      slot.table->Clear();
    }
  }

  // --- Releases that look back into a table ------------------------------------
  //
  // One counted object at a time is armed: on its next Release it reads a
  // table (ContainsKey, GetString and, for the internal table, Size), puts a
  // string copy into it, or clears it. The library's Release does it to the
  // library's table; the model's does it to the model at the point where the
  // model releases the object, which is where the library must: after the
  // released entry is out, after a replacement's new entry is in, after a
  // Clear or a destructor took every entry out. What each side read is then
  // compared. One armed object at most, and only until its next Release,
  // keeps what it sees independent of the order in which a Clear destroys
  // its entries.

  enum class LookBack { kRead, kPut, kClear };

  // What one look-back saw; a put or a clear sees nothing.
  struct Observation {
    explicit Observation(LookBack action) : action(action) {}

    LookBack action;
    int contains = 0;
    Units text;
    int size = 0;

    bool operator==(const Observation& other) const {
      return action == other.action && contains == other.contains && text == other.text &&
             size == other.size;
    }
  };

  // What GetString leaves in its output when the table has no underlying
  // table and so does not touch it.
  static constexpr const char16_t* kUntouched = u"untouched";

  void ArmLookBack() {
    currentOperation = "arm a look-back";
    const std::size_t index = input_.Pick(kCounted);
    const auto action = static_cast<LookBack>(input_.Pick(3));
    const Chosen key = ChooseText(input_);
    const Chosen value = ChooseText(input_);
    const std::size_t target = input_.Pick(kStringSlots + kInternalSlots + kPointerSlots);
    if (target < kStringSlots) {
      ArmOnStringTable(strings_[target], index, action, key, value);
    } else if (target < kStringSlots + kInternalSlots) {
      ArmOnStringTable(internals_[target - kStringSlots], index, action, key, value);
    } else {
      ArmOnPointerTable(pointers_[target - kStringSlots - kInternalSlots], index, action, value);
    }
  }

  void Disarm() {
    if (armedTarget_ != nullptr) {
      pool->counted[armedIndex_]->onNextRelease = nullptr;
      ledger_.ForgetNextRelease(armedIndex_);
      armedTarget_ = nullptr;
    }
  }

  void DisarmIfLookingInto(const void* slot) {
    if (armedTarget_ == slot) {
      Disarm();
    }
  }

  template <class Table>
  void ArmOnStringTable(Slot<Table>& slot, std::size_t index, LookBack action, const Chosen& key,
                        const Chosen& value) {
    if (!slot.Open()) {
      return;
    }
    Disarm();
    armedTarget_ = &slot;
    armedIndex_ = index;
    Table* table = &*slot.table;
    pool->counted[index]->onNextRelease = [this, table, action, key = key.string,
                                           value = value.string]() mutable {
      Observation seen(action);
      if (action == LookBack::kRead) {
        seen.contains = table->ContainsKey(key);
        QELUnicodeString out(kUntouched);
        table->GetString(key, out);
        seen.text = UnitsOf(out);
        seen.size = SizeOf(*table);
      } else if (action == LookBack::kPut) {
        table->PutString(key, value);
      } else {
        table->Clear();
      }
      observed_.push_back(seen);
    };
    ledger_.OnNextRelease(index, [this, &slot, action, key = key.units, value = value.units]() {
      Observation expected(action);
      ModelTable* model = slot.model.get();  // null while its last sharer leaves
      if (action == LookBack::kRead) {
        const ModelEntry* entry = model != nullptr ? EntryWithKey(*model, key) : nullptr;
        expected.contains = entry != nullptr ? 1 : 0;
        expected.text = model == nullptr                  ? Units(kUntouched)
                        : entry != nullptr && entry->text ? *entry->text
                                                          : Units();
        expected.size =
            model != nullptr && HasSize<Table>() ? static_cast<int>(model->entries.size()) : 0;
      } else if (model != nullptr && action == LookBack::kPut) {
        ModelEntry entry;
        entry.key = key;
        entry.objectHold = Hold::kCopy;
        entry.text = value;
        entry.ownership = QELRDMOwnershipOwned;
        Store(*model, entry, ledger_);
      } else if (model != nullptr) {
        ClearModel(*model, ledger_);
      }
      expected_.push_back(expected);
    });
  }

  // Reads and puts under a pool address, borrowed; the value is a string copy.
  void ArmOnPointerTable(PointerSlot& slot, std::size_t index, LookBack action,
                         const Chosen& value) {
    if (!slot.Open()) {
      return;
    }
    void* key = action == LookBack::kRead ? PickLookupKey(slot) : PickPoolAddress();
    Disarm();
    armedTarget_ = &slot;
    armedIndex_ = index;
    QELRDMPointerHashtable* table = &*slot.table;
    pool->counted[index]->onNextRelease = [this, table, action, key, value = value.string]() {
      Observation seen(action);
      if (action == LookBack::kRead) {
        seen.contains = table->ContainsKey(key);
        QELUnicodeString out(kUntouched);
        table->GetString(key, out);
        seen.text = UnitsOf(out);
      } else if (action == LookBack::kPut) {
        table->PutString(key, QELRDMOwnershipBorrowed, value);
      } else {
        table->Clear();
      }
      observed_.push_back(seen);
    };
    ledger_.OnNextRelease(index, [this, &slot, action, key, value = value.units]() {
      Observation expected(action);
      if (action == LookBack::kRead) {
        const ModelEntry* entry = EntryWithKey(slot.model, key);
        expected.contains = entry != nullptr ? 1 : 0;
        expected.text = entry != nullptr && entry->text ? *entry->text : Units();
      } else if (action == LookBack::kPut) {
        ModelEntry entry;
        entry.keyAddress = key;
        entry.objectHold = Hold::kCopy;
        entry.text = value;
        entry.ownership = QELRDMOwnershipOwned;
        Store(slot.model, entry, ledger_);
      } else {
        ClearModel(slot.model, ledger_);
      }
      expected_.push_back(expected);
    });
  }

  template <class Table>
  static constexpr bool HasSize() {
    return std::is_same_v<Table, InternalTable>;
  }
  template <class Table>
  static int SizeOf(const Table& table) {
    if constexpr (HasSize<Table>()) {
      return table.Size();
    } else {
      return 0;
    }
  }

  // The look-backs that ran in the library against those that ran in the
  // model, in the same order.
  void VerifyLookBacks() {
    CHECK(observed_.size() == expected_.size(), "%zu look-back(s) ran, the model expects %zu",
          observed_.size(), expected_.size());
    for (std::size_t i = 0; i < observed_.size(); ++i) {
      const Observation& seen = observed_[i];
      const Observation& expected = expected_[i];
      CHECK(seen == expected,
            "look-back %zu (action %d) saw ContainsKey %d, %zu text unit(s), Size %d; the model "
            "%d, %zu, %d",
            i, static_cast<int>(seen.action), seen.contains, seen.text.size(), seen.size,
            expected.contains, expected.text.size(), expected.size);
    }
    observed_.clear();
    expected_.clear();
  }

  // --- The end of the input ---------------------------------------------------

  void Finish() {
    currentOperation = "destroy everything";
    for (StringSlot& slot : strings_) {
      Close(slot);
    }
    for (InternalSlot& slot : internals_) {
      Close(slot);
    }
    for (PointerSlot& slot : pointers_) {
      ClosePointer(slot);
    }
    VerifyLookBacks();
    ledger_.Verify();
    ledger_.VerifyAllReturned();
  }

  Input& input_;
  Ledger ledger_;
  std::array<StringSlot, kStringSlots> strings_;
  std::array<InternalSlot, kInternalSlots> internals_;
  std::array<PointerSlot, kPointerSlots> pointers_;
  // The slot the armed object looks into, or null when none is armed.
  const void* armedTarget_ = nullptr;
  std::size_t armedIndex_ = 0;
  std::vector<Observation> observed_;
  std::vector<Observation> expected_;
};

}  // namespace

void RunSession(Input& input) {
  Session session(input);
  session.Run();
}

}  // namespace tablefuzz
