-- Loads the test session, reports the plug-ins' parameters, records every
-- source track's output onto its recording track in real time for SECONDS,
-- and saves. Realtime recording is used instead of a freewheel export, which
-- crashes in this Ardour version now and then on its own.
--   ardour7-lua session_record.lua DIR NAME SECONDS NPARAMS
local dir, name, seconds, nparams = arg[1], arg[2], tonumber(arg[3]), tonumber(arg[4])
local s = load_session(dir, name)
assert(s, "load_session failed")

for t in s:get_tracks():iter() do
  local p = t:nth_plugin(0)
  if not p:isnil() then
    local vals = {}
    for i = 0, nparams - 1 do
      local v, ok = ARDOUR.LuaAPI.get_processor_param(p, i, true)
      vals[#vals + 1] = string.format("%d=%.9g", i, v)
    end
    print("PARAMS " .. t:name() .. " " .. table.concat(vals, " "))
  end
  if t:name():find("^Rec") then
    t:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  end
end

s:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.wait_for_process_callback(20, 2000)
s:maybe_enable_record(false)
ARDOUR.LuaAPI.wait_for_process_callback(5, 2000)
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
-- Roll until the transport has passed SECONDS (wall time is no measure on a
-- loaded machine), giving up after four times as long.
local stop_at = math.floor(seconds * s:nominal_sample_rate())
for _ = 1, math.floor(seconds * 40) do
  if s:transport_sample() >= stop_at then break end
  ARDOUR.LuaAPI.usleep(100000)
end
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.wait_for_process_callback(20, 2000)
ARDOUR.LuaAPI.usleep(300000)
print(string.format("ROLLED %d", s:transport_sample()))
s:disable_record(false, false)
for t in s:get_tracks():iter() do
  if t:name():find("^Rec") then
    t:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  end
end
s:save_state("", false, false, false, false, false)
close_session()
print("SESSION-RECORD-OK")
