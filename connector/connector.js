// The connector service arrives with the service-control work.
