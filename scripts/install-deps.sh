#!/usr/bin/env bash
# Installs every Debian package that the build, the application and the test suite need.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

packages=(
  # build
  build-essential cmake ninja-build pkg-config git ccache lld
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-websockets-dev libqt6svg6-dev
  libxml2-dev libavahi-client-dev libsecret-1-dev libqrencode-dev libudev-dev
  libbenchmark-dev clang libclang-rt-14-dev
  ieee-data python3
  fonts-material-design-icons-iconfont fonts-dejavu-core fonts-inter
  # running the window and screenshots
  xvfb xauth x11-apps imagemagick libgl1 libegl1 libxkbcommon-x11-0 libxcb-cursor0
  qt6-qpa-plugins qt6-wayland
  # Qt's WebP reader (the package brings TIFF, MNG and other readers too; the icon walk refuses those)
  qt6-image-formats-plugins
  # real WebP encoders whose files the icon tests decode (cwebp, img2webp, gif2webp; Pillow)
  webp python3-pil
  # the namespaced test lab and its real peers
  iproute2 iputils-ping nftables util-linux procps psmisc dbus avahi-daemon avahi-utils python3-zeroconf
  nginx-light minidlna wsdd
  python3-gi python3-gst-1.0 gir1.2-gst-rtsp-server-1.0 gir1.2-gstreamer-1.0
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-tools
  gnome-keyring libsecret-tools openssl libgcr-base-3-1
  # benchmarks that compare against the usual tools
  arp-scan nmap time linux-perf
  # the desktop's reduce-motion setting (GIO, GNOME's schema; the gsettings tool in its test)
  libglib2.0-dev gsettings-desktop-schemas libglib2.0-bin
  # QR images decoded back in the promoted-apps tests
  zbar-tools
  # the sign-in callback's scheme handler: registered at install, checked in its test
  xdg-utils desktop-file-utils
)

# Packages such as avahi-daemon, nginx, minidlna and wsdd start a service when installed; on the
# machine's real link that would announce and answer on the network. Hold service starts back
# while installing (unless the machine already does), the tests start their own copies in namespaces.
guard=""
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  guard=1
fi
cleanup() { [ -n "$guard" ] && $SUDO rm -f /usr/sbin/policy-rc.d; true; }
trap cleanup EXIT

$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"

# Peers such as avahi-daemon, nginx and minidlna are started by the tests inside their own
# network namespaces; the machine's own instances are not needed and must not send on a real link.
for svc in avahi-daemon nginx minidlna wsdd; do
  if command -v systemctl >/dev/null 2>&1 && systemctl is-enabled "$svc" >/dev/null 2>&1; then
    $SUDO systemctl disable --now "$svc" >/dev/null 2>&1 || true
  fi
done

# Three build flavours share one compiler cache; the default 5 GB would evict one flavour's objects
# while building the next.
if command -v ccache >/dev/null 2>&1; then
  ccache --max-size=20G >/dev/null
fi
