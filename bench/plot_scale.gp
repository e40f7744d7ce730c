# The scale benchmark's figures as PNG, from the files scale_bench writes:
#
#   gnuplot -e "data='DIR'; out='bench'" bench/plot_scale.gp
#
# DIR holds scale_median.tsv and delivery_<N>.tsv; out is where the three
# PNGs go (scale_cpu.png, scale_delivery.png, scale_startstop.png). Both
# default to the current folder.
if (!exists("data")) data = "."
if (!exists("out")) out = "."
medians = data . "/scale_median.tsv"

set terminal pngcairo size 900,560 font "DejaVu Sans,11"
set datafile separator "\t"
set datafile columnheaders
set key top left box opaque
set grid
set xlabel "N (capture streams, and as many playback streams)"
set xtics (1, 8, 16, 32, 48, 64)
set xrange [0:68]

# Median of the runs, with the range of the runs as error bars.
mid(name) = column(name)
low(name) = column(name . "_min")
high(name) = column(name . "_max")

set output out . "/scale_cpu.png"
set title "Process CPU against N, beside the floor measured in the same run"
set ylabel "CPU (core-seconds per second)"
set yrange [0:*]
plot medians using 1:(mid("process_cores")):(low("process_cores")):(high("process_cores")) \
       with yerrorlines lw 2 title "process", \
     "" using 1:(mid("floor_cores")):(low("floor_cores")):(high("floor_cores")) \
       with yerrorlines lw 2 dt 2 title "floor (waiters + bare clock + raw decoder)", \
     "" using 1:(mid("capture_cores")) with linespoints title "capture workers", \
     "" using 1:(mid("floor_waiters")) with linespoints dt 3 title "floor: N threads waiting 10 ms", \
     "" using 1:(mid("card_cores")) with linespoints title "card's clock thread", \
     "" using 1:(mid("floor_card") + mid("floor_decoder")) with linespoints dt 3 \
       title "floor: bare clock + raw decoder", \
     "" using 1:(mid("playback_cores")) with linespoints title "playback workers"

set output out . "/scale_delivery.png"
set title "Capture delivery latency: card's period time to the host callback"
set xlabel "latency (ms)"
set ylabel "fraction of deliveries later than this"
set logscale y
set yrange [1e-4:1]
set xrange [0:*]
set xtics autofreq
set key top right
plot for [n in "1 8 32 64"] data . "/delivery_" . n . ".tsv" \
       using 2:(1 - $1 > 0 ? 1 - $1 : NaN) with lines lw 2 title "N = " . n
unset logscale y

set output out . "/scale_startstop.png"
set title "StartAll, StopAll and a play of every stream, against N"
set xlabel "N (capture streams, and as many playback streams)"
set ylabel "time (ms)"
set xtics (1, 8, 16, 32, 48, 64)
set xrange [0:68]
set yrange [0:*]
set key top left
stats medians using (mid("startall_ms")) every ::0::0 name "start1" nooutput
stats medians using (mid("stopall_ms")) every ::0::0 name "stop1" nooutput
plot medians using 1:(mid("startall_ms")):(low("startall_ms")):(high("startall_ms")) \
       with yerrorlines lw 2 title "StartAll", \
     "" using 1:(mid("stopall_ms")):(low("stopall_ms")):(high("stopall_ms")) \
       with yerrorlines lw 2 title "StopAll", \
     "" using 1:(mid("replay_ms")) with linespoints title "pfnPlay of every playback stream again", \
     1.2 * x * start1_max with lines dt 2 title "1.2 × N × StartAll at N = 1", \
     1.2 * x * stop1_max with lines dt 3 title "1.2 × N × StopAll at N = 1"
