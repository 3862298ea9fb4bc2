#!/usr/bin/env bash
# A private cupsd for the print tests (and the demo): its configuration, spool, logs and socket
# live in DIR; no system service is touched. Two queues, each sending to a sink of its own
# (nv-print-sink) that keeps every job as a file:
#   nv-pdf  a normal queue (Generic PDF driver): jobs arrive in DIR/sink-pdf as PDF files
#   nv-raw  a raw queue: the ESC/POS bytes arrive in DIR/sink-raw unchanged
# Clients reach it with CUPS_SERVER=DIR/cups.sock.
#
#   cupsd_fixture.sh start DIR SINK_PROGRAM
#   cupsd_fixture.sh stop DIR
set -euo pipefail
cmd="${1:-}"
dir="${2:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR [SINK_PROGRAM]" >&2; exit 2; }

stop() {
  for p in "$dir"/run/*.pid; do
    [ -f "$p" ] || continue
    pid=$(cat "$p")
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$p"
  done
}

if [ "$cmd" = stop ]; then
  stop
  exit 0
fi
[ "$cmd" = start ] || { echo "usage: $0 start|stop DIR [SINK_PROGRAM]" >&2; exit 2; }
sink="${3:?sink program}"
stop
rm -rf "$dir"
mkdir -p "$dir"/{conf,spool,tmp,cache,state,log,run,sink-pdf,sink-raw}
# The filters and backends run as user lp: they must reach the spool and the sinks' folders.
chmod 755 "$dir" "$dir/conf"
chmod 777 "$dir/sink-pdf" "$dir/sink-raw"

for q in pdf raw; do
  ext=.bin; [ $q = pdf ] && ext=.pdf
  "$sink" --dir "$dir/sink-$q" --port-file "$dir/run/sink-$q.port" --ext "$ext" >"$dir/log/sink-$q.log" 2>&1 &
  echo $! >"$dir/run/sink-$q.pid"
done

cat >"$dir/conf/cups-files.conf" <<CONF
ServerRoot $dir/conf
RequestRoot $dir/spool
TempDir $dir/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
FileDevice No
User lp
Group lp
SystemGroup root
Sandboxing Relaxed
CONF
cat >"$dir/conf/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
Browsing No
WebInterface No
MaxJobs 0
MaxJobsPerPrinter 0
PreserveJobHistory Yes
PreserveJobFiles No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateValues none
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

/usr/sbin/cupsd -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
echo $! >"$dir/run/cupsd.pid"

export CUPS_SERVER="$dir/cups.sock"
for _ in $(seq 100); do
  [ -S "$CUPS_SERVER" ] && [ -f "$dir/run/sink-pdf.port" ] && [ -f "$dir/run/sink-raw.port" ] && lpstat -r >/dev/null 2>&1 && break
  sleep 0.1
done
lpstat -r >/dev/null 2>&1 || { echo "cupsd did not start:"; cat "$dir/log/cupsd.out" "$dir/log/error_log" 2>/dev/null; exit 1; }
pdfport=$(cat "$dir/run/sink-pdf.port")
rawport=$(cat "$dir/run/sink-raw.port")
# snmp=false: the socket backend would first ask the sink for its supply levels over SNMP and wait
# four seconds for an answer, before every job of a queue with a driver.
lpadmin -p nv-pdf -E -v "socket://127.0.0.1:$pdfport/?snmp=false" -P /usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd \
  -o printer-error-policy=retry-job 2>/dev/null
lpadmin -p nv-raw -E -v "socket://127.0.0.1:$rawport" -o printer-error-policy=retry-job 2>/dev/null
lpadmin -d nv-pdf
echo "CUPS_SERVER=$CUPS_SERVER" >"$dir/env"
lpstat -v
