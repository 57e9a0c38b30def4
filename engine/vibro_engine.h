// VibroEngine: the one effects engine of the process. It owns every effect
// and vibration record; host objects reach them by identifier through the
// interface layer, which checks pointers and ranges before calling here. The
// engine trusts its arguments: output pointers are valid and arrays hold the
// counts the caller gives.
//
// Result conventions: 0 done, 1 no such effect, 2 invalid points or no such
// vibration; Booleans for queries; a new identifier, 0 meaning failure.
// Operations that build or copy records may throw std::bad_alloc when memory
// runs out (CloneEffect answers false instead); the store is then unchanged
// and no lock stays held. The interface layer catches.
//
// Threads: callers' threads run the store and playback operations, Open,
// GetStatus, GetSerialNumber, Close and Reset; the timer thread runs Tick.
// The locks, what they guard and their order are documented at their
// declarations below.
#ifndef TREMMOX_ENGINE_VIBRO_ENGINE_H
#define TREMMOX_ENGINE_VIBRO_ENGINE_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/seat_connection.h"
#include "engine/amplitude.h"
#include "engine/engine_services.h"
#include "engine/id_counter.h"
#include "engine/records.h"
#include "platform/seatshare/seat_share.h"
#include "platform/sync/named_mutex.h"
#include "tremmox/com.h"
#include "tremmox/itremmox.h"

namespace tremmox::engine {

inline constexpr char kEffectsMutexFormat[] = "Tremmox Effects Mutex for process %X";
inline constexpr char kReentranceMutexFormat[] = "Tremmox Timer Reentrance Mutex for process %X";
inline constexpr char kDeviceMutexFormat[] = "Tremmox Device Mutex for process %X";

// Period of the playback timer.
constexpr uint32_t kTickPeriodMs = 14;

// How long the timer rests when a tick finds nothing to do: nothing plays in
// this process, nothing is left to send, and the seat holds zeros as far as
// this process knows. Any call that can start playback wakes it at once, so
// this only bounds how late a resting process notices a change it was not
// told of (a writer elsewhere that died while it played).
constexpr uint32_t kIdleRestMs = 500;

// Longest time Close (and the exit of the process) waits for the seat to be
// silenced and closed: a write in progress and then the zero frame may each
// take up to the HID services' time-out (1 s), and a slow seat (500 ms a
// write) must still be left silent. A seat that takes longer still (one
// that answers nothing) is closed on in the background.
constexpr uint32_t kCloseWaitMs = 1200;

// Open and GetStatus answer with the status codes of the public interface
// (tremmox::Status: kStatusOpen ... kStatusReportTooLong), which the
// interface passes to the host unchanged; GetSerialNumber refuses buffers
// below kMinSerialBufferSize (41) characters.

class VibroEngine {
 public:
  // Takes ownership of the services. Counters start at 0 (first identifiers
  // are 1), gains at 100, both effect lists empty, no timer, no device.
  explicit VibroEngine(EngineServices services);
  // Teardown: stops the timer (waiting for a running tick), silences and
  // closes the seat, then frees the records and releases the HID services.
  ~VibroEngine();
  VibroEngine(const VibroEngine&) = delete;
  VibroEngine& operator=(const VibroEngine&) = delete;

  // --- store --------------------------------------------------------------
  // New empty effect owned by `ownerId`, appended to the store; its id.
  uint32_t CreateEffect(int32_t ownerId);
  // Copies the effect whole (owner, gain, playback fields, vibrations with
  // their identifiers) under a new identifier, drawn first even when the
  // source does not exist. False (newEffectId untouched) when there is no
  // such effect or memory ran out.
  bool CloneEffect(uint32_t effectId, uint32_t* newEffectId);
  // 0 deleted (sets effectsChanged), 1 no such effect.
  int DeleteEffect(uint32_t effectId);
  // Validates, draws a vibration id, appends a copy of the points. The new
  // id, or 0 when the points are invalid (no id drawn) or there is no such
  // effect (the id is used up).
  uint32_t SetVibration(uint32_t effectId, uint32_t zones, BOOL looped, const uint32_t* times,
                        const uint8_t* amplitudes, uint32_t count);
  // Replaces the points and zones of the effect's first vibration with that
  // id; `looped` stays. 0 done, 1 no such effect, 2 invalid points (tested
  // first) or no such vibration in that effect.
  int UpdateVibration(uint32_t effectId, uint32_t vibrationId, uint32_t zones,
                      const uint32_t* times, const uint8_t* amplitudes, uint32_t count);
  // Removes one vibration: the first with that id in the first effect (in
  // store order) that has one. 0 done, 2 none.
  int DeleteEffectVibration(uint32_t vibrationId);
  // Scales every amplitude of the effect by percent/100: below 1 gives 0,
  // above 255 gives 255, otherwise truncated. Compounds. 0 done, 1 none.
  int UpdateEffectAmplitudes(uint32_t effectId, uint32_t percent);
  // True when the effect exists (also when the gain was already equal).
  bool SetEffectGain(uint32_t effectId, uint32_t gain);
  // Overall gain in percent; one atomic store, no lock, no flag.
  void SetGain(uint32_t gain);
  uint32_t globalGain() const { return globalGain_.load(std::memory_order_relaxed); }
  // Largest finite time over the non-looped vibrations; sets *infinite to 1
  // when one of their times is INFINITE, never clears it. An unknown effect
  // gives 0 and leaves *infinite alone.
  uint32_t GetEffectLength(uint32_t effectId, uint8_t* infinite);
  // Gain and vibration count; false (outputs untouched) when there is no
  // such effect.
  bool GetEffectInfo(uint32_t effectId, uint32_t* gain, uint32_t* vibrationCount);
  // Vibration count, then the ids in order; vibrationIds must have room for
  // the count. False (outputs untouched) when there is no such effect.
  bool GetEffectVibrations(uint32_t effectId, uint32_t* vibrationCount, uint32_t* vibrationIds);
  // Zones, looped (0 or 1; only when `looped` is not null) and point count of
  // the vibration; of several effects holding the id, the last in store
  // order answers. Always true; outputs untouched when nobody holds the id.
  bool GetVibrationInfoEx(uint32_t vibrationId, uint32_t* zones, BOOL* looped,
                          uint32_t* pointCount);
  // Point count and the points, chosen as GetVibrationInfoEx chooses; the
  // arrays must have room for the count. Always true.
  bool GetVibrationPoints(uint32_t vibrationId, uint32_t* pointCount, uint32_t* times,
                          uint8_t* amplitudes);
  static uint32_t GetMaxNonInfiniteVibrationLength();

  // --- playback marks -----------------------------------------------------
  // Each marks the stored effect (updatePending, effectsChanged) for the next
  // tick and returns 0, or 1 when there is no such effect. None of them looks
  // at whether the effect plays.
  int StartEffect(uint32_t effectId, uint32_t repeats);  // repeats = the count
  int StopEffect(uint32_t effectId);    // repeats 0, paused 0, pauseClock 0
  int PauseEffect(uint32_t effectId);   // paused 1
  int ResumeEffect(uint32_t effectId);  // paused 0

  // --- identifiers and loading (the effect file loader) -------------------
  // Draws the next vibration identifier (atomic; wraps to 2). Not with
  // effectsMutex held.
  uint32_t DrawVibrationId();
  // Replaces the first stored effect whose id is `effectId` (any owner) by
  // `loaded`, keeping the stored ownerId and id; when the stored effect was
  // playing (repeats not 0), or carries a mark the tick has not taken over
  // yet (a stop), the new record gets updatePending and the engine
  // effectsChanged, so the next tick ends its playing copy. False when no
  // stored effect has the identifier; nothing changes then.
  bool ReplaceEffect(uint32_t effectId, EffectRecord loaded);

  // --- owners -------------------------------------------------------------
  // Removes the owner's effects (their playing copies go at the next tick).
  // When no effect of any owner remains: takes the timer out and, on a
  // thread of its own, stops it (waiting for a running tick), sends one zero
  // frame if the seat had anything else, and closes the seat; waits for that
  // at most kCloseWaitMs, so a stalled seat never holds the caller longer.
  void Close(int32_t ownerId);
  // Removes the owner's effects; when none of any owner remains, silences
  // the seat, unless the timer thread is at the seat at that moment (its
  // next tick then sends the zeros). The seat stays open and the timer keeps
  // running. Never waits for another thread's device I/O.
  void Reset(int32_t ownerId);
  // The way out of the process: takes the timer out and closes the seat as
  // Close does, whatever effects remain; true when that, and every closing
  // started earlier, ended within `timeoutMs`. Only when it answers true may
  // the engine be destroyed at once; otherwise the destructor waits.
  bool ShutDown(uint32_t timeoutMs);

  // --- the seat -----------------------------------------------------------
  // Starts the 14 ms timer if none runs, then opens the seat unless it is
  // open already. kStatusOpen, kStatusNoDevice (the timer keeps running; the
  // first frame write picks the seat up when it comes), kStatusTimerFailed,
  // or kStatusReportTooLong (the seat is closed again and the timer
  // stopped). Blocks while it searches the seat, with no lock held; a seat
  // found while the tick is writing is handed to the tick, which takes it at
  // its next run.
  int32_t Open();
  // Searches for the seat without opening it for playback (a second handle
  // is opened and closed at once). kStatusReportTooLong when the report
  // length last seen is above 9 (tested first, so it stays after the seat
  // leaves), kStatusNoDevice, else kStatusNoEffects or kStatusOpen. Takes no
  // device lock: waits for its own search only. When no seat was found,
  // *accessProblem (if given) tells of a seat that is there but may not be
  // opened ("/dev/hidraw3: permission denied; install the udev rule ...");
  // it is empty otherwise.
  int32_t GetStatus(std::string* accessProblem = nullptr);
  // Copies the seat's serial number (strings 5 and 6 joined) into `dest`,
  // zero-filled up to `capacity`. False, with `dest` untouched, when the
  // capacity is below 41, the number does not fit with its terminator, or
  // no number can be had. A number read earlier is answered from the cache
  // without asking the seat.
  bool GetSerialNumber(char* dest, uint32_t capacity);

  // --- the tick -----------------------------------------------------------
  // One tick, on the timer thread (tests call it directly): ignored unless
  // `timerId` is the running timer's (0 when none runs), dropped while
  // another tick runs. Takes the playing copies over from the store when
  // something changed, computes the frame, advances cycles, and writes the
  // frame when its zone bytes changed (or a zero frame once nothing plays).
  void Tick(uint32_t timerId);
  uint32_t timerId() const { return timerId_.load(); }

  // --- inspection, for diagnostics and tests ------------------------------
  // A copy of the first stored effect with that id, taken under effectsMutex.
  std::optional<EffectRecord> StoredEffect(uint32_t effectId);
  size_t StoredEffectCount();
  bool effectsChanged() const { return effectsChanged_.load(std::memory_order_relaxed); }
  const platform::NamedMutex& effectsMutex() const { return effectsMutex_; }
  IdCounter& effectIdCounter() { return nextEffectId_; }
  IdCounter& vibrationIdCounter() { return nextVibrationId_; }
  // Copies of the playing copies. Only while no timer thread ticks (a test
  // that fires ticks itself), since they belong to the tick.
  std::vector<EffectRecord> PlayingEffectsSnapshot() const { return playingEffects_; }
  // Reads of the seat's state: the frame under the device lock, the others
  // without (a seat handed over by Open and not yet taken counts as open).
  device::Frame PreviousFrame();
  bool DeviceOpen();
  uint32_t OutputReportLength();
  // The segment this engine shares the seat through ("" when none), and
  // whether it wrote to the seat at its last tick. Under the device lock.
  std::string SharePath();
  std::string ShareKey();
  bool ShareWriter();

 private:
  // Called with effectsMutex held.
  EffectRecord* FindStored(uint32_t effectId);
  // Called with effectsMutex held: the playing-change rule.
  void MarkIfPlaying(EffectRecord& effect);
  // Called with effectsMutex held. Removes every record of the owner; sets
  // effectsChanged when one went.
  void RemoveOwnerEffects(int32_t ownerId);

  // Steps of the tick. The lock each needs is named above it.
  // Called with effectsMutex_ held (takes deviceMutex_ inside).
  void SyncPlayingEffects();
  // Called with no lock held (takes effectsMutex_ to retire a copy).
  bool AdvanceCycles();
  // Called with deviceMutex_ held.
  void ComputeFrame();
  // Called with deviceMutex_ held.
  bool FrameChanged();
  // Sharing of the seat with the user's other processes; all called with
  // deviceMutex_ held. FollowSeat attaches to the segment of the seat found
  // last (only when a search found a seat since the last attach, so a
  // steady tick neither allocates nor opens anything). ShareAndWrite
  // publishes this engine's zone levels and, when this process writes,
  // mixes in the others' and sends the frame. SilenceUnlessShared leaves
  // the segment and silences the seat unless another process plays on it.
  void FollowSeat();
  // True when the seat is at rest as far as this process is concerned
  // (nothing of its own, nothing from the others, zeros sent or nothing for
  // it to send); its slot then rests (SeatShare::Rest).
  bool ShareAndWrite(bool ownPlaying);
  void SilenceUnlessShared();
  // Takes the running timer out (timerId_ 0) for the caller to kill.
  // Called with effectsMutex_ held.
  uint32_t DetachTimer() { return timerId_.exchange(0); }
  // Sets effectsChanged and wakes a resting timer. Called with effectsMutex_
  // held; never waits (the wake only takes the timer's own short locks).
  void NoteEffectsChanged();
  // Wakes the timer if its last tick let it rest.
  void WakeIfResting();
  // At the end of a tick that found nothing to do: lets the timer rest,
  // unless a change came in meanwhile.
  void RestIfStillIdle();

  // The seat handed over by Open (an atomic slot, no lock). TakeHandoff and
  // AdoptUnlessOpen are called with deviceMutex_ held; AdoptUnlessOpen makes
  // `found` the seat's handle, or closes it when the seat is open already.
  bool HandoffPending() const;
  void HandOff(TmHidDevice* found);
  void TakeHandoff();
  void AdoptUnlessOpen(TmHidDevice* found);
  // Closing of the seat on a thread of its own (inline when no thread can be
  // started): kills `timer` (0: none), silences and closes the seat. Called
  // with no lock held.
  void StartClosing(uint32_t timer);
  void CloseSeat(uint32_t timer);
  // True when no closing runs any more, waiting at most `timeoutMs`; their
  // threads are then joined.
  bool WaitForClosing(uint32_t timeoutMs);

  EngineServices services_;

  // --- locks ----------------------------------------------------------------
  // No thread waits for deviceMutex_ while it holds effectsMutex_, and no
  // thread takes effectsMutex_ while it holds deviceMutex_: the two are
  // never held together, so no marking call ever waits for device I/O.
  // Host threads never wait for deviceMutex_ either: they only try it
  // (Open, Reset) and otherwise leave the seat to the tick; searches run
  // with no lock. Only the tick and the closing of the seat (on its own
  // thread) wait for it. reentranceMutex_ is never held with another lock.
  // closingMutex_ is innermost and held briefly. No lock
  // is held while the timer is killed (the kill waits for a tick that may be
  // waiting for a lock).
  //
  // reentranceMutex_: tickBusy_. Taken twice per tick, briefly.
  platform::NamedMutex reentranceMutex_;
  // effectsMutex_: storedEffects_, the records in it, effectsChanged_ (set
  // under it), the identifier counters' wrap, and the starting and taking
  // out of the timer (timerId_ changes only under it).
  platform::NamedMutex effectsMutex_;
  // deviceMutex_: seat_'s frames and handle, resendPending_. Held by the
  // tick around its frame work and writes, by Open's adoption of a seat, and
  // by the silencing and closing in Reset, the closing thread and teardown;
  // so each frame write and each change of the handle is exclusive. The
  // seat's path and report length are published without it (see
  // SeatConnection), and the serial cache has its own lock in services_.hid.
  platform::NamedMutex deviceMutex_;
  // A seat Open found while the tick was writing, for the tick to take.
  std::atomic<TmHidDevice*> handoff_{TMHID_INVALID_HANDLE};
  // closingMutex_: closingsRunning_, the closings of the seat still running,
  // and closers_, their threads, joined once all have ended.
  std::mutex closingMutex_;
  std::condition_variable closingDone_;
  int closingsRunning_ = 0;
  std::vector<std::thread> closers_;

  IdCounter nextEffectId_{effectsMutex_};
  IdCounter nextVibrationId_{effectsMutex_};

  // Guarded by effectsMutex_.
  std::vector<EffectRecord> storedEffects_;
  // Set under effectsMutex_; the tick tests it without the mutex, then
  // clears it holding the mutex.
  std::atomic<bool> effectsChanged_{false};
  // One 32-bit store and read, no lock.
  std::atomic<uint32_t> globalGain_{kFullGain};
  // The running timer, 0 when none; written under effectsMutex_, read by the
  // tick without a lock.
  std::atomic<uint32_t> timerId_{0};

  // Set by a tick that let the timer rest, cleared by the next tick or by
  // the first call that wakes it (so a wake costs one exchange when the
  // timer does not rest). Both sides use sequentially consistent order with
  // effectsChanged_, so either the tick sees the change or the caller sees
  // the rest and wakes the timer.
  std::atomic<bool> resting_{false};

  // Guarded by reentranceMutex_.
  bool tickBusy_ = false;

  // The tick's own: touched only by the running tick (one at a time).
  std::vector<EffectRecord> playingEffects_;
  std::vector<uint32_t> syncScratch_;
  FillerGenerator filler_;

  // Guarded by deviceMutex_. Refers to services_.hid, declared before it.
  device::SeatConnection seat_;
  bool resendPending_ = false;
  // Guarded by deviceMutex_: the segment of the seat (null when there is no
  // sharing, no seat, or the segment could not be had), the seat's finds()
  // when it was last followed, and the role at the last tick.
  std::unique_ptr<platform::SeatShare> share_;
  uint32_t followedFinds_ = 0;
  bool shareWriter_ = false;
};

// The engine of the process, made at library load with the real services.
VibroEngine& Engine();

}  // namespace tremmox::engine

#endif  // TREMMOX_ENGINE_VIBRO_ENGINE_H
