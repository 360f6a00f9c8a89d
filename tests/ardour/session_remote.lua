-- Loads the test session and plays it in real time until the test says
-- stop, so that the plug-ins can be driven from outside while they play.
-- Talks to the test through files in FLAGS: writes "rolling" once the
-- transport rolls, keeps "position" up to date (transport sample and the
-- monotonic clock in microseconds, the clock the test reads too), waits for
-- "stop" (written by the test), then stops and saves.
--   ardour7-lua session_remote.lua DIR NAME FLAGS SECONDS
-- SECONDS: the length of the material; reaching its end before "stop"
-- fails the run, as does waiting for "stop" longer than SECONDS allows.
local dir, name, flags, seconds = arg[1], arg[2], arg[3], tonumber(arg[4])
local s = load_session(dir, name)
assert(s, "load_session failed")

local function exists(path)
  local f = io.open(path, "r")
  if f then f:close() return true end
  return false
end

-- Whole files only: written aside, then renamed into place.
local function write_flag(flag, text)
  local f = assert(io.open(flags .. "/" .. flag .. ".tmp", "w"))
  f:write(text or (flag .. "\n"))
  f:close()
  assert(os.rename(flags .. "/" .. flag .. ".tmp", flags .. "/" .. flag))
end

-- The clock is read before the position: from that time on the transport
-- was at least there.
local function write_position()
  local now = ARDOUR.LuaAPI.monotonic_time()
  write_flag("position", string.format("%d %d\n", s:transport_sample(), now))
end

print(string.format("BLOCK %d", s:get_block_size()))
for t in s:get_tracks():iter() do
  local p = t:nth_plugin(0)
  if not p:isnil() then
    local v = ARDOUR.LuaAPI.get_processor_param(p, 4, true)
    print(string.format("CAPTURE-LENGTH %s %.9g", t:name(), v))
  end
end

s:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.wait_for_process_callback(20, 2000)
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
local rate = s:nominal_sample_rate()
for _ = 1, 100 do
  if s:transport_rolling() and s:transport_sample() > 0 then break end
  ARDOUR.LuaAPI.usleep(50000)
end
assert(s:transport_rolling(), "the transport did not start")
print(string.format("ROLLING %d", s:transport_sample()))
write_position()
write_flag("rolling")

-- Wait for the test's word. The material must not run out first; the wall
-- clock bounds the wait only as a last resort (a loaded machine is slow).
local stop_at = math.floor(seconds * rate)
local stopped_by = "timeout"
for _ = 1, math.floor(seconds * 100) do
  if exists(flags .. "/stop") then stopped_by = "test" break end
  if s:transport_sample() >= stop_at then stopped_by = "end of material" break end
  write_position()
  ARDOUR.LuaAPI.usleep(20000)
end
print(string.format("STOPPED-BY %s at %d", stopped_by, s:transport_sample()))
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.wait_for_process_callback(20, 2000)
assert(stopped_by == "test", "the test did not say stop in time (" .. stopped_by .. ")")
s:save_state("", false, false, false, false, false)
close_session()
print("SESSION-REMOTE-OK")
