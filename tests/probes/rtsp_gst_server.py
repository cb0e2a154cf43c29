#!/usr/bin/python3
# A real RTSP server for the probe's lab tests: GStreamer's RTSP server with one stream at "/" per
# port. Usage: rtsp_gst_server.py VIDEO_PORT AUDIO_PORT AUTH_PORT
#   VIDEO_PORT: a live JPEG video stream
#   AUDIO_PORT: a live mu-law audio stream, nothing else
#   AUTH_PORT:  the video stream behind basic authentication (DESCRIBE without credentials: 401)
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

VIDEO = "( videotestsrc is-live=1 ! video/x-raw,format=I420,width=160,height=120 ! jpegenc ! rtpjpegpay name=pay0 pt=26 )"
AUDIO = "( audiotestsrc is-live=1 ! mulawenc ! rtppcmupay name=pay0 pt=0 )"


def serve(port, launch, auth=False):
    server = GstRtspServer.RTSPServer()
    server.set_service(str(port))
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(launch)
    factory.set_shared(True)
    if auth:
        rtsp_auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", "viewer")
        rtsp_auth.add_basic(GstRtspServer.RTSPAuth.make_basic("viewer", "secret"), token)
        server.set_auth(rtsp_auth)
        role = Gst.Structure.from_string(
            "viewer, media.factory.access=(boolean)true, media.factory.construct=(boolean)true")[0]
        factory.add_role_from_structure(role)
    server.get_mount_points().add_factory("/", factory)
    if server.attach(None) == 0:
        sys.exit("cannot listen on %d" % port)
    return server


def main():
    Gst.init(None)
    ports = [int(p) for p in sys.argv[1:4]]
    servers = [serve(ports[0], VIDEO), serve(ports[1], AUDIO), serve(ports[2], VIDEO, auth=True)]
    print("listening", ports, flush=True)
    GLib.MainLoop().run()
    del servers


if __name__ == "__main__":
    main()
