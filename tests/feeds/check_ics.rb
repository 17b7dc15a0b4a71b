# Reads vandara.ics with Debian's ruby-icalendar and compares every event with what check_ics.py
# found in the data files; local times go through the file's own VTIMEZONE (the gem finds each
# time's offset from the newest onset of each kind of rule before it).
#
#   ruby check_ics.rb ICS EXPECTED.json
require 'stringio' # the gem uses it without asking for it
require 'icalendar'
require 'json'

ics_path, expected_path = ARGV
expected = JSON.parse(File.read(expected_path, encoding: 'UTF-8'))
failures = []
expect = ->(condition, what) { failures << what unless condition }

begin
  calendars = Icalendar::Calendar.parse(File.read(ics_path, encoding: 'UTF-8'))
  expect.call(calendars.size == 1, "#{calendars.size} calendars")
  calendar = calendars.first
  expect.call(calendar.version.to_s == '2.0', 'VERSION 2.0')
  expect.call(calendar.timezones.size == 1, "#{calendar.timezones.size} VTIMEZONE components")
  events = calendar.events
  want = expected['events']
  expect.call(events.size == want.size, "#{events.size} events for #{want.size} items")
  events.zip(want).each do |event, item|
    next if item.nil?
    where = item['uid']
    expect.call(event.uid.to_s == item['uid'], "#{where}: UID #{event.uid}")
    start = event.dtstart
    if item['time'].nil?
      expect.call(start.is_a?(Icalendar::Values::Date), "#{where}: a date-time for an item without time")
      expect.call(start.to_s == item['date'], "#{where}: date #{start}, not #{item['date']}")
    else
      expect.call(start.ical_params['tzid'] == [expected['tzid']], "#{where}: TZID #{start.ical_params['tzid']}")
      wall = start.strftime('%Y-%m-%d %H:%M:%S')
      expect.call(wall == "#{item['date']} #{item['time']}", "#{where}: #{wall}, not #{item['date']} #{item['time']}")
      expect.call(start.to_time.to_i == item['utc'],
                  "#{where}: #{start.to_time.to_i} (#{start.strftime('%z')}) through the file's VTIMEZONE, not #{item['utc']}")
    end
    expect.call(event.summary.to_s == item['summary'], "#{where}: SUMMARY #{event.summary.to_s.inspect}")
    description = event.description.nil? ? nil : event.description.to_s
    expect.call(description == item['description'], "#{where}: DESCRIPTION #{description.inspect}")
  end
rescue StandardError => e
  failures << "ruby-icalendar cannot read the feed: #{e.class}: #{e.message}"
end

failures.first(40).each { |f| puts f }
exit(failures.empty? ? 0 : 1)
